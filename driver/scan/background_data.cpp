// The driver object's background data: the cached raster with its
// metadata document, its refresh, the averages, the fill and the
// trailing-background detection.
#include <new>

#include "driver/api/lld_result_codes.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scan/background_fill.h"
#include "driver/scan/background_window.h"
#include "driver/scan/trailing_background.h"

namespace {

constexpr DWORD kWrongParameter = 15;  // SCANERR_WRONG_PARAMETER

}  // namespace

void CPYREngineLLD::CacheChunkMetadata(const WCHAR* strMetaData)
{
    SysFreeString(m_strBackgroundMeta);
    m_strBackgroundMeta = strMetaData != nullptr ? SysAllocString(strMetaData) : nullptr;
}

DWORD CPYREngineLLD::RefreshBackground(CScannerSettings_Engine& settings, const WindowDescriptor& window,
                                       bool engineRaster)
{
    delete[] m_pbyBackground;
    m_pbyBackground = nullptr;
    DWORD size = engineRaster ? EngineBackgroundSize(window) : ScannedBackgroundSize(window, settings.InquiryData());
    m_pbyBackground = new (std::nothrow) BYTE[size == 0 ? 1 : size]{};
    if (m_pbyBackground == nullptr) {
        LOG_ERROR_MSG(u"ReadBackground failed because malloc(%d) failed", static_cast<int>(size));
        m_dwBackgroundSize = 0;
        return LLD_ERR_NO_MEMORY;
    }
    m_dwBackgroundSize = size;

    DWORD result = 0;
    if (engineRaster) {
        m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
        if (!ReadBackgroundRaster(window, m_pbyBackground, size)) {
            LOG_ERROR_MSG(u"ReadBackground failed because ReadImageData() failed");
            result = m_EngineScanner.m_dwLastError;
        }
    } else {
        result = ReadBackground(settings, m_pbyBackground, &size);
    }
    if (result != 0) return result;

    m_Background.singleLine = engineRaster && !IsDuplexWindow(window);
    if (window.Get(WindowField::ImageComp) != WindowValue::kLineArt && m_dwBackgroundSize >= 2) {
        m_Background.averages = ComputeBackgroundAverages(
            window, std::span<const BYTE>(m_pbyBackground, m_dwBackgroundSize), IsDuplexWindow(window));
    }
    return 0;
}

DWORD CPYREngineLLD::ReadBackground(CScannerSettings_Engine& settings, BYTE* buffer, DWORD* size)
{
    if (buffer == nullptr || size == nullptr) {
        LOG_ERROR_MSG(u"ReadBackground failed because of invalid parameter.");
        return kWrongParameter;
    }
    const WindowDescriptor* current = settings.GetWindowDescription();
    const DWORD lineBytes = BackgroundLineBytes(*current, settings.InquiryData());
    if (lineBytes > *size / 2) {
        LOG_ERROR_MSG(u"ReadBackground failed because buffer size is not enough");
        return kWrongParameter;
    }
    const WindowDescriptor window = BackgroundScanWindow(*current, settings.InquiryData(), lineBytes);
    (void)window;
    // PENDING the command layer's scan operations: SetWindow with this
    // window, ReadCalibrationFormat, SendMatrix (AbilityEx3 bit 4),
    // SendGammaTables, ReserveUnit(0), Scan (classic), then ReadImageData of
    // lineBytes into buffer and into buffer + lineBytes, and ReleaseUnit(0)
    // in every case. Only engines that do not report their background
    // raster (identity AbilityEx6 bit 1 clear, never the second generation)
    // come here.
    return LLD_ERR_NOT_IMPLEMENTED;
}

bool CPYREngineLLD::ReadBackgroundRaster(const WindowDescriptor&, BYTE* buffer, DWORD size)
{
    if (buffer == nullptr) return false;
    return m_EngineScanner.m_bNewCommandSet ? m_EngineScanner.ReadBackgroundRasterNew(buffer, size)
                                            : m_EngineScanner.ReadBackgroundRaster(buffer, size);
}

DWORD CPYREngineLLD::FillWithBackground(BYTE* out, DWORD n, const WindowDescriptor& window, bool backSide,
                                        DWORD bytesPerLine)
{
    if (out == nullptr) return 0;
    BackgroundFillSource source;
    if (m_pbyBackground != nullptr) source.raster = std::span<const BYTE>(m_pbyBackground, m_dwBackgroundSize);
    source.singleLine = m_Background.singleLine;
    source.backSide = backSide;
    source.bytesPerLine = bytesPerLine;
    const BYTE fill = BackgroundFillByte(window, source);
    for (DWORD i = 0; i < n; ++i) out[i] = fill;
    return 0;
}

DWORD CPYREngineLLD::BackgroundTrailingLines(const WindowDescriptor& window, const BYTE* data, DWORD K,
                                             DWORD linesBefore, bool backSide, DWORD bytesPerLine,
                                             DWORD previousContentLines) const
{
    if (data == nullptr) return previousContentLines;
    TrailingBackgroundCheck check;
    check.window = &window;
    check.bytesPerLine = bytesPerLine;
    check.reference = backSide ? m_Background.averages.back : m_Background.averages.front;
    check.tolerance = m_dwTrailingBackgroundTolerance;
    return ::BackgroundTrailingLines(check, std::span<const BYTE>(data, K), K, linesBefore, previousContentLines);
}
