// The driver object's background data: the cached raster with its
// metadata document, its refresh, the averages, the fill and the
// trailing-background detection.
#include <new>

#include "driver/api/lld_result_codes.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/device/set_window_data.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scan/background_fill.h"
#include "driver/scan/background_window.h"
#include "driver/scan/trailing_background.h"

namespace {

// Obtains the background of a window, either as a raster the engine supplies or by scanning one
// duplex line, and keeps it on the driver object for later chunks. RefreshBackground comes first:
// it replaces the raster and its size, then updates the single-line flag and the averages.
// FillWithBackground works from the raster and that flag, while BackgroundTrailingLines needs only
// the averages. The engine commands share one command layer, whose timeout field is set ahead of
// them and whose last error becomes the result.
constexpr DWORD kWrongParameter = 15;  // SCANERR_WRONG_PARAMETER

}  // namespace

void CPYREngineLLD::CacheChunkMetadata(const WCHAR* strMetaData)
{
    // The old string is freed before the new one is copied, so strMetaData must not be the cached
    // string itself. SysFreeString accepts null, and passing null just empties the cache.
    SysFreeString(m_strBackgroundMeta);
    m_strBackgroundMeta = strMetaData != nullptr ? SysAllocString(strMetaData) : nullptr;
}

DWORD CPYREngineLLD::RefreshBackground(CScannerSettings_Engine& settings, const WindowDescriptor& window,
                                       bool engineRaster)
{
    // The old raster is released before the new one is read, so no pointer or span into it may be
    // kept across a refresh.
    delete[] m_pbyBackground;
    m_pbyBackground = nullptr;
    DWORD size = engineRaster ? EngineBackgroundSize(window) : ScannedBackgroundSize(window, settings.InquiryData());
    // A size of 0 still allocates one byte, so a null pointer can only mean that memory ran out.
    // The braces zero the buffer.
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

    // Only an engine raster of a simplex window holds a single line; the scanned raster has a
    // front and a back line whatever the window.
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
    // The buffer must hold two lines. With 5000 bytes a line of 2500 passes and one of 2501 is
    // refused; halving the size avoids the overflow that doubling lineBytes could cause.
    if (lineBytes > *size / 2) {
        LOG_ERROR_MSG(u"ReadBackground failed because buffer size is not enough");
        return kWrongParameter;
    }
    SetWindowData block = MakeSetWindowData(BackgroundScanWindow(*current, settings.InquiryData(), lineBytes),
                                            DescriptorLengthOf(m_dwWindowFormat));

    // One duplex line over the feeder's whole width, with the tables of the
    // set in use; once the window is on its way the scan unit is released
    // however the scan ends, also when its reservation was what failed.
    CEngineInterface& engine = m_EngineScanner;
    const EngineInquiryData& inquiry = settings.InquiryData();
    DWORD result = 0;
    // Records the first failure only: once result is set, later calls return false without logging
    // or overwriting it. A failed command whose last error is 0 becomes LLD_ERR_INTERNAL, so a
    // failure cannot pass for success.
    auto step = [&](bool ok, const char16_t* text) {
        if (result != 0 || ok) return result == 0;
        LOG_ERROR_MSG(u"%s", text);
        result = engine.m_dwLastError != 0 ? engine.m_dwLastError : LLD_ERR_INTERNAL;
        return false;
    };
    engine.m_dwTimeout = m_dwNormalTimeout;
    step(SetWindowOfGeneration(engine, block), u"ReadBackground failed because SetWindow() failed");
    EngineCalibrationFormat format;
    // The argument is evaluated before step runs, so the result == 0 test is what keeps the
    // command from being sent after a failed SetWindow.
    step(result == 0 && ReadCalibrationFormatOfGeneration(engine, format),
         u"ReadBackground failed because ReadCalibrationFormat() failed");
    // The matrix is sent only to engines with bit 0x10 set: a value of 0x30 sends it, 0x20 skips
    // it.
    if (result == 0 && (inquiry.Get(InquiryField::AbilityEx3) & 0x10) != 0) {
        engine.m_dwTimeout = m_dwShortTimeout;
        const ColourMatrix matrix = settings.IsThirdSetSelected() ? settings.ThirdMatrix() : settings.GetMartix();
        step(SendMatrixOfGeneration(engine, matrix), u"ReadBackground failed because SendMatrix() failed");
    }
    if (result == 0) {
        engine.m_dwTimeout = m_dwShortTimeout;
        step(SendGammaTablesOfGeneration(engine, settings.GetGammaTable()),
             u"ReadBackground failed because SendGammaTables() failed");
    }
    if (result == 0) {
        engine.m_dwTimeout = m_dwReservationTimeout;
        step(ReserveUnitOfGeneration(engine, 0), u"ReadBackground failed because ReserveUnit() failed");
    }
    // Only the older command set gets an explicit Scan command here; with the new one the reads
    // follow the reservation directly.
    if (result == 0 && !engine.m_bNewCommandSet) {
        engine.m_dwTimeout = m_dwShortTimeout;
        step(engine.Scan(), u"ReadBackground failed because Scan() failed");
    }
    engine.m_dwTimeout = m_dwNormalTimeout;
    auto readLine = [&](BYTE* into, const char16_t* text) {
        if (result != 0) return;
        DWORD read = 0;
        bool end = false;
        DWORD value1 = 0;
        DWORD value2 = 0;
        DWORD value3 = 0;
        DWORD commandInfo = 0;
        step(ReadImageData(into, lineBytes, read, end, value1, value2, value3, commandInfo, nullptr), text);
    };
    readLine(buffer, u"ReadBackground failed because ReadImageData() failed");
    // The back line lands right behind the front one: with lineBytes 2500 it fills bytes 2500 to
    // 4999. It is not requested when the front read failed.
    readLine(buffer + lineBytes, u"ReadBackground failed because back side ReadImageData() failed");
    engine.m_dwTimeout = m_dwLongTimeout;
    const DWORD firstFailure = result;
    // A failed release replaces an earlier failure in the result, which then matches the command
    // layer's last error.
    if (!ReleaseUnitOfGeneration(engine, 0)) {
        LOG_ERROR_MSG(u"ReadBackground failed because ReleaseUnit() failed");
        result = engine.m_dwLastError != 0 ? engine.m_dwLastError : LLD_ERR_INTERNAL;
    } else if (firstFailure != 0) {
        // The release succeeded: the command layer's last error is again
        // the failure's.
        engine.m_dwLastError = firstFailure;
    }
    return result;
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
    // Without a cached raster the source keeps its default raster, and BackgroundFillByte still
    // chooses the fill value.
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
    // Without data there is nothing to examine, so the content line found so far stands.
    if (data == nullptr) return previousContentLines;
    TrailingBackgroundCheck check;
    check.window = &window;
    check.bytesPerLine = bytesPerLine;
    check.reference = backSide ? m_Background.averages.back : m_Background.averages.front;
    check.tolerance = m_dwTrailingBackgroundTolerance;
    // The leading :: is required: inside the class the plain name finds this method, which hides
    // the free function.
    return ::BackgroundTrailingLines(check, std::span<const BYTE>(data, K), K, linesBefore, previousContentLines);
}
