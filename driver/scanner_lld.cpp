/*
 * Adapts the engine driver to one model. The constructor fills in the constants the base class
 * works with and installs the model's settings object; the overrides here prepare a call and then
 * pass it on to the CPYREngineLLD version.
 */
#include "driver/scanner_lld.h"

#include "driver/firmware/default_firmware_ids.h"
#include "driver/scan/background_raster_layout.h"
#include "driver/settings/j82_scanner_settings.h"

CScannerLLD::CScannerLLD(const std::u16string& devicePath) : CPYREngineLLD(devicePath)
{
    // ReserveDeviceSemaphore builds the semaphore's name from this prefix; the Global namespace
    // makes it one object across all Windows sessions.
    m_strSemaphorePrefix = u"Global\\J82LLD_";
    m_dwWindowFormat = 0x10000;
    m_bSecondGeneration = true;
    m_dwNormalTimeout = 10000;
    m_dwLineAlignment[0] = 16;
    m_dwLineAlignment[1] = 16;
    m_strOldDriverEventPrefix = u"ZORer2006ACCESS";
    m_dwLongTimeout = 60000;
    m_bTrailingBackground = true;
    m_dwTrailingBackgroundTolerance = 5;
    // No default firmware images, and no slave processor.
    SetDefaultFirmwareIds(0, 0);

    // Held by its own type until the model calls are done, then handed to m_pSettings.
    // m_bSecondGeneration must be set before this point because it is copied into the settings.
    auto settings = std::make_unique<CJ82ScannerSettings>();
    settings->SetModelValues();
    settings->SetSecondGenerationEngine(m_bSecondGeneration);
    m_pSettings = std::move(settings);
}

CScannerLLD::~CScannerLLD() = default;

DWORD CScannerLLD::Read(BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut, DWORD* pdwBoundary)
{
    // Set again on each call, so a different timeout left here between reads does not last.
    m_dwReadTimeout = 60000;
    DWORD result = 0;
    FUNC_TRACE(u"CScannerLLD::Read");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result,
                     u"pbyBufferOut = 0x%X, pstActualSizeOut = 0x%X, pstrMetaOut = 0x%X, pdwBoundary = 0x%X",
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pbyBufferOut)),
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pstActualSizeOut)),
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pstrMetaOut)),
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pdwBoundary)));
    result = CPYREngineLLD::Read(pbyBufferOut, pstActualSizeOut, pstrMetaOut, pdwBoundary);
    FUNC_TRACE_END();
    return result;
}

bool CScannerLLD::ReadBackgroundRaster(const WindowDescriptor& window, BYTE* buffer, DWORD size)
{
    if (buffer == nullptr) return false;
    // The qualified call is essential: an unqualified one would dispatch back to this override and
    // recurse.
    return ReadBackgroundRasterHalves(window.Get(WindowField::SetCapEx1), buffer, size, [&](BYTE* part, DWORD length) {
        return CPYREngineLLD::ReadBackgroundRaster(window, part, length);
    });
}
