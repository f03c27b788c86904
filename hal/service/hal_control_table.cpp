// The HAL's table of control codes, one row per PYRHAL_CC_* code, and the
// handlers of the codes that need more than the common forward. A code's
// name here is the one its traces and HalControlCodeName give.
#include "driver/api/lld_control_codes.h"
#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/service/hal_variant_args.h"
#include "hal/service/pyr_hal_scanner_base.h"
#include "platform/services/console_session.h"
#include "support/logging/log_client.h"

// A nested type may use the private members of its class, which the handlers need. They are static
// so that their addresses fit the plain function pointer in HalControlRow, and parameters a
// handler does not use stay unnamed.
struct CPYRHALScannerBase::ControlHandlers {
    using Row = const HalControlRow&;
    using Call = HalControlCall&;

    // The status of an unopened scanner is 0 and a failure, without asking
    // the driver.
    static HRESULT Status(CPYRHALScannerBase& hal, Row row, Call call)
    {
        // Only an unopened scanner is answered here. A wrong output type or a missing driver goes
        // on to ForwardRow, which has its own answer for each: E_INVALIDARG and E_FAIL.
        if (HoldsDwordOutput(call.pvBufOut) && hal.HasDriver() && !hal.m_bScannerOpened) {
            call.pvBufOut->ulVal = 0;
            LOG_ERROR_OF(&hal, u"PYRHAL_CC_STATUS: Scanner is not opened");
            return E_FAIL;
        }
        return hal.ForwardRow(row, call);
    }
    // A failed poll also hands the driver's error text to the client.
    static HRESULT PollSensor(CPYRHALScannerBase& hal, Row row, Call call)
    {
        const HRESULT hr = hal.ForwardRow(row, call);
        // The row keeps the output string from the driver, so it is free to carry the error. It
        // must be a copy, because raw_Control frees call.error after the handler returns. Without
        // an error text the client's string stays untouched.
        if (hr == kHalDriverFailed && call.error != nullptr) *call.pstrXMLOut = SysAllocString(call.error);
        return hr;
    }
    // Its success trace is the name alone.
    static HRESULT CancelOperation(CPYRHALScannerBase& hal, Row row, Call call)
    {
        // ForwardCode makes this check for the other codes; this handler calls CallLLD directly
        // and has to make it itself.
        if (!hal.HasDriver()) return E_FAIL;
        // ForwardCode would add the output or error text to its success trace, so the call is made
        // here. The row still supplies the driver code, and with it the choice of device handle.
        if (hal.CallLLD(hal.DriverHandleFor(row.driverCode), row.driverCode, nullptr, nullptr, nullptr, 0, nullptr,
                        nullptr, &call.error)) {
            LOG_DATA_INFO_OF(&hal, u"PYRHAL_CC_CANCEL_OPERATION");
            return S_OK;
        }
        LOG_ERROR_OF(&hal, u"PYRHAL_CC_CANCEL_OPERATION Failed: \"%s\"", call.error != nullptr ? call.error : u"NULL");
        return kHalDriverFailed;
    }
    // The error text lands in the call, where raw_Control frees it. ControlOpen passes the
    // symbolic name to the driver, not the client's text.
    static HRESULT Open(CPYRHALScannerBase& hal, Row, Call call) { return hal.ControlOpen(&call.error); }
    // The outcome comes from ControlClose alone; the row's driver code is not read here.
    static HRESULT Close(CPYRHALScannerBase& hal, Row, Call) { return hal.ControlClose(); }
    // The row has no driver code: the raster blocks belong to this object, and the client's string
    // receives the buffer name directly.
    static HRESULT AllocateRasterBlocks(CPYRHALScannerBase& hal, Row, Call call)
    {
        return hal.ControlAllocateRasterBlocks(call.strXMLIn, call.pstrXMLOut);
    }
    static HRESULT ReleaseRasterBlocks(CPYRHALScannerBase& hal, Row, Call)
    {
        // Drops the object's own reference to the manager.
        if (hal.m_pRasterBlocks != nullptr) hal.m_pRasterBlocks->Release();
        // Cleared so that a repeated release does nothing and the next allocation does not release
        // the same manager again.
        hal.m_pRasterBlocks = nullptr;
        return S_OK;
    }
    // A reset counter goes into the registry's mirror too.
    static HRESULT ResetScannerCounter(CPYRHALScannerBase& hal, Row row, Call call)
    {
        const HRESULT hr = hal.ForwardRow(row, call);
        // Runs only after the driver has accepted the reset, because it asks the driver for the
        // counters again instead of assuming which one became zero. Its return value is ignored:
        // the answer to the client is that of the reset alone.
        if (hr == S_OK) hal.UpdateCountersInRegistry(hal.m_pvDevHandle);
        return hr;
    }
    // The handle opened here stays in m_keptMappings under its name until PYRHAL_CC_RELEASEVBUFF
    // names it again.
    static HRESULT AllocateVBuffer(CPYRHALScannerBase& hal, Row, Call call)
    {
        return hal.ControlAllocateVBuffer(call.strXMLIn);
    }
    // Takes the same MMFName element as the allocation, but needs no ReqSize.
    static HRESULT ReleaseVBuffer(CPYRHALScannerBase& hal, Row, Call call)
    {
        return hal.ControlReleaseVBuffer(call.strXMLIn);
    }
    // The common forward cannot serve this code, since the size of the output array comes from the
    // input text. ControlPassThrough therefore checks the byte array itself and calls ForwardCode
    // with its own buffers.
    static HRESULT PassThrough(CPYRHALScannerBase& hal, Row, Call call)
    {
        return hal.ControlPassThrough(call.strXMLIn, call.pstrXMLOut, call.pvBufIn, call.pvBufOut, &call.error);
    }
    static HRESULT DisableButtonThread(CPYRHALScannerBase& hal, Row, Call call)
    {
        // The row's DwordIn shape is enforced only by ForwardRow, which this handler does not run,
        // so the type is checked here before ulVal is read.
        if (call.pvBufIn->vt != VT_UI4) {
            LOG_ERROR_OF(&hal, u"PYRHAL_CC_DISABLE_BUTTON_THREAD Failed: incorrect type for Process Id");
            return E_FAIL;
        }
        // Registers this object with its parent under the client's process id. Without a parent
        // there is nothing to register and the call still succeeds.
        if (hal.m_pParent != nullptr) hal.m_pParent->RegisterScanner(&hal, call.pvBufIn->ulVal);
        return S_OK;
    }
    static HRESULT EnableButtonThread(CPYRHALScannerBase& hal, Row, Call)
    {
        // Undoes the registration made by DisableButtonThread. It is found by the object alone, so
        // no process id is needed and pvBufIn is not read.
        if (hal.m_pParent != nullptr) hal.m_pParent->UnregisterScanner(&hal);
        return S_OK;
    }
    static HRESULT SetProcessId(CPYRHALScannerBase& hal, Row, Call call)
    {
        // As in DisableButtonThread, the handler checks the type itself. A refused call leaves all
        // three recorded values as they were.
        if (call.pvBufIn->vt != VT_UI4) {
            LOG_ERROR_OF(&hal, u"PYRHAL_CC_SET_PROCESS_ID Failed: incorrect type for Process Id");
            return E_FAIL;
        }
        hal.m_dwClientProcessId = call.pvBufIn->ulVal;
        // This is the session at the console when the call arrives; it is not looked up from the
        // process id.
        hal.m_dwClientSessionId = WTSGetActiveConsoleSessionId();
        // Tells a recorded id from one that was never given, so it is set together with the id and
        // the session.
        hal.m_bProcessIdRecorded = true;
        return S_OK;
    }
    // Only the input text is passed on; neither VARIANT nor the output string plays a part.
    static HRESULT ExtractHelp(CPYRHALScannerBase& hal, Row, Call call)
    {
        return hal.ControlExtractHelp(call.strXMLIn);
    }
};

namespace {

// The rows stand at the place of their code, so that the code finds its row.
template <size_t N>
constexpr bool InCodeOrder(const HalControlRow (&rows)[N])
{
    // Runs at compile time. If the rows of codes 4 and 5 changed places, the loop would stop at i
    // = 4, where it finds 5, and the build would fail.
    for (size_t i = 0; i < N; ++i)
        if (rows[i].code != i) return false;
    return true;
}

}  // namespace

// Gives the table as a span, where the index is the control code. raw_Control takes its rows from
// here and HalControlCodeName its names, so a new code needs a row at its own place and a matching
// kHalControlCodeCount.
std::span<const HalControlRow> CPYRHALScannerBase::ControlCodes()
{
    using H = ControlHandlers;
    using A = HalControlArgs;
    // These names only make the columns readable. in, out, traced and inUse are all true, so the
    // position alone gives a flag its meaning, and a name in the wrong column would still compile.
    constexpr bool in = true;      // the input text goes to the driver
    constexpr bool out = true;     // the client's output string goes to the driver
    // Read by ForwardRow. A handler that calls the driver itself, such as CancelOperation, traces
    // its failure without looking at this flag.
    constexpr bool traced = true;  // a driver failure is traced
    // Applied by raw_Control after the row has run, so it also covers a handler, provided that
    // handler returns kHalDriverFailed and leaves the error text in the call.
    constexpr bool inUse = true;   // the driver's 0x8008 answers 170
    constexpr bool no = false;
    // clang-format off
    static constexpr HalControlRow kTable[] = {
        // code                            name                                   driver code                       arguments           in  out  traced  in use  handler
        {PYRHAL_CC_GET_SCANNERS,           u"PYRHAL_CC_GET_SCANNERS",             PYRLLD_CC_GET_SCANNERS,           A::None,            no, out, traced, no,     nullptr},
        {PYRHAL_CC_RESERVED_1,             u"PYRHAL_CC_RESERVED_1",               0,                                A::None,            no, no,  traced, no,     nullptr},
        {PYRHAL_CC_RESERVED_2,             u"PYRHAL_CC_RESERVED_2",               0,                                A::None,            no, no,  traced, no,     nullptr},
        {PYRHAL_CC_STATUS,                 u"PYRHAL_CC_STATUS",                   PYRLLD_CC_STATUS,                 A::DwordOut,        no, no,  traced, no,     H::Status},
        {PYRHAL_CC_INFO,                   u"PYRHAL_CC_INFO",                     PYRLLD_CC_INFO,                   A::None,            no, out, traced, no,     nullptr},
        {PYRHAL_CC_POLL_SENSOR,            u"PYRHAL_CC_POLL_SENSOR",              PYRLLD_CC_POLL_SENSOR,            A::DwordOut,        in, no,  traced, no,     H::PollSensor},
        {PYRHAL_CC_GET_SUPPORTED,          u"PYRHAL_CC_GET_SUPPORTED",            PYRLLD_CC_GET_SUPPORTED,          A::None,            no, out, traced, no,     nullptr},
        {PYRHAL_CC_GET_CURRENT,            u"PYRHAL_CC_GET_CURRENT",              PYRLLD_CC_GET_CURRENT,            A::None,            no, out, traced, no,     nullptr},
        {PYRHAL_CC_SET_CURRENT,            u"PYRHAL_CC_SET_CURRENT",              PYRLLD_CC_SET_CURRENT,            A::None,            in, out, traced, inUse, nullptr},
        {PYRHAL_CC_RESET_SETTINGS,         u"PYRHAL_CC_RESET_SETTINGS",           PYRLLD_CC_RESET_SETTINGS,         A::None,            no, out, traced, no,     nullptr},
        {PYRHAL_CC_RESET_HARDWARE,         u"PYRHAL_CC_RESET_HARDWARE",           PYRLLD_CC_RESET_HARDWARE,         A::None,            no, no,  traced, no,     nullptr},
        {PYRHAL_CC_CANCEL_OPERATION,       u"PYRHAL_CC_CANCEL_OPERATION",         PYRLLD_CC_CANCEL_OPERATION,       A::None,            no, no,  traced, no,     H::CancelOperation},
        {PYRHAL_CC_GET_FIRMWARE_VERSION,   u"PYRHAL_CC_GET_FIRMWARE_VERSION",     PYRLLD_CC_GET_FIRMWARE_VERSION,   A::None,            no, out, traced, no,     nullptr},
        {PYRHAL_CC_WRITE_FIRMWARE,         u"PYRHAL_CC_WRITE_FIRMWARE",           PYRLLD_CC_WRITE_FIRMWARE,         A::OptionalByteArrayIn, in, out, traced, no, nullptr},
        {PYRHAL_CC_OPEN,                   u"PYRHAL_CC_OPEN",                     PYRLLD_CC_OPEN,                   A::None,            in, no,  traced, inUse, H::Open},
        {PYRHAL_CC_CLOSE,                  u"PYRHAL_CC_CLOSE",                    PYRLLD_CC_CLOSE,                  A::None,            no, no,  traced, no,     H::Close},
        {PYRHAL_CC_ALLOCATE_RBLOCKS,       u"PYRHAL_CC_ALLOCATE_RBLOCKS",         0,                                A::None,            no, no,  traced, no,     H::AllocateRasterBlocks},
        {PYRHAL_CC_RELEASE_RBLOCKS,        u"PYRHAL_CC_RELEASE_RBLOCKS",          0,                                A::None,            no, no,  traced, no,     H::ReleaseRasterBlocks},
        {PYRHAL_CC_CONTROL,                u"PYRHAL_CC_CONTROL",                  PYRLLD_CC_CONTROL,                A::DwordIn,         in, out, no,     no,     nullptr},
        {PYRHAL_CC_RESET_SCANNER_COUNTER,  u"PYRHAL_CC_RESET_SCANNER_COUNTER",    PYRLLD_CC_RESET_SCANNER_COUNTER,  A::DwordIn,         in, out, traced, no,     H::ResetScannerCounter},
        {PYRHAL_CC_ALLOCATEVBUFF,          u"PYRHAL_CC_ALLOCATEVBUFF",            0,                                A::None,            no, no,  traced, no,     H::AllocateVBuffer},
        {PYRHAL_CC_RELEASEVBUFF,           u"PYRHAL_CC_RELEASEVBUFF",             0,                                A::None,            no, no,  traced, no,     H::ReleaseVBuffer},
        {PYRHAL_CC_WRITE_DEFAULT_FIRMWARE, u"PYRHAL_CC_WRITE_DEFAULT_FIRMWARE",   PYRLLD_CC_WRITE_DEFAULT_FIRMWARE, A::None,            no, no,  traced, no,     nullptr},
        {PYRHAL_CC_START_CALIBRATION,      u"PYRHAL_CC_START_CALIBRATION",        PYRLLD_CC_START_CALIBRATION,      A::None,            no, out, traced, no,     nullptr},
        {PYRHAL_CC_GET_CALIBRATION_STATUS, u"PYRHAL_CC_GET_CALIBRATION_STATUS",   PYRLLD_CC_GET_CALIBRATION_STATUS, A::DwordInOut,      no, out, traced, no,     nullptr},
        {PYRHAL_CC_START_CLEANING,         u"PYRHAL_CC_START_CLEANING",           PYRLLD_CC_START_CLEANING,         A::None,            no, out, traced, no,     nullptr},
        {PYRHAL_CC_GET_CLEANING_STATUS,    u"PYRHAL_CC_GET_CLEANING_STATUS",      PYRLLD_CC_GET_CLEANING_STATUS,    A::DwordInOut,      no, out, traced, no,     nullptr},
        {PYRHAL_CC_LCD_SPLASH,             u"PYRHAL_CC_LCD_SPLASH",               PYRLLD_CC_LCD_SPLASH,             A::None,            no, no,  traced, no,     nullptr},
        {PYRHAL_CC_SET_LCD_COLORS,         u"PYRHAL_CC_SET_LCD_COLORS",           PYRLLD_CC_SET_LCD_COLORS,         A::I8In,            no, no,  traced, no,     nullptr},
        {PYRHAL_CC_WRITE_TO_LCD,           u"PYRHAL_CC_WRITE_TO_LCD",             PYRLLD_CC_WRITE_TO_LCD,           A::ByteArrayIn,     no, no,  traced, no,     nullptr},
        {PYRHAL_CC_PASS_THROUGH,           u"PYRHAL_CC_PASS_THROUGH",             PYRLLD_CC_PASS_THROUGH,           A::ByteArrayIn,     in, out, traced, no,     H::PassThrough},
        {PYRHAL_CC_POLL_BUTTON,            u"PYRHAL_CC_POLL_BUTTON",              PYRLLD_CC_POLL_BUTTON,            A::DwordOut,        in, no,  traced, no,     nullptr},
        {PYRHAL_CC_POLL_BUTTONS,           u"PYRHAL_CC_POLL_BUTTONS",             PYRLLD_CC_POLL_BUTTONS,           A::OptionalDwordIn, no, out, traced, no,     nullptr},
        {PYRHAL_CC_DISABLE_BUTTON_THREAD,  u"PYRHAL_CC_DISABLE_BUTTON_THREAD",    0,                                A::DwordIn,         no, no,  traced, no,     H::DisableButtonThread},
        {PYRHAL_CC_ENABLE_BUTTON_THREAD,   u"PYRHAL_CC_ENABLE_BUTTON_THREAD",     0,                                A::None,            no, no,  traced, no,     H::EnableButtonThread},
        {PYRHAL_CC_SET_PROCESS_ID,         u"PYRHAL_CC_SET_PROCESS_ID",           0,                                A::DwordIn,         no, no,  traced, no,     H::SetProcessId},
        {PYRHAL_CC_EXTRACT_HELP,           u"PYRHAL_CC_EXTRACT_HELP",             0,                                A::None,            no, no,  traced, no,     H::ExtractHelp},
        {PYRHAL_CC_SET_PAGE_NUMBER,        u"PYRHAL_CC_SET_PAGE_NUMBER",          PYRLLD_CC_SET_PAGE_NUMBER,        A::DwordIn,         no, no,  no,     no,     nullptr},
        {PYRHAL_CC_RESERVED_38,            u"PYRHAL_CC_RESERVED_38",              PYRLLD_CC_RESERVED_27,            A::None,            in, no,  no,     no,     nullptr},
        {PYRHAL_CC_GET_DFD_INFO,           u"PYRHAL_CC_GET_DFD_INFO",             PYRLLD_CC_GET_DFD_INFO,           A::OptionalDwordIn, no, out, traced, no,     nullptr},
        {PYRHAL_CC_SET_TRAY_HEIGHT,        u"PYRHAL_CC_SET_TRAY_HEIGHT",          PYRLLD_CC_SET_TRAY_HEIGHT,        A::VariantIn,       in, out, traced, inUse, nullptr},
    };
    // clang-format on
    static_assert(std::size(kTable) == kHalControlCodeCount, "one row for each control code");
    // The count alone would not notice two swapped rows. raw_Control indexes the table without
    // comparing the code, so a swap would run another code's action.
    static_assert(InCodeOrder(kTable), "the rows stand in code order");
    // The table is static, so the span stays valid after the return and callers may keep
    // references to its rows.
    return kTable;
}

// Answers for any number, in the table or not: 4 gives "PYRHAL_CC_INFO" and 41 gives the unknown
// name. The result points to a string literal, so the caller must not free it.
const WCHAR* HalControlCodeName(DWORD code)
{
    const std::span<const HalControlRow> rows = CPYRHALScannerBase::ControlCodes();
    return code < rows.size() ? rows[code].name : u"PYRHAL_CC_UNKNOWN";
}
