#include "driver/pyr_engine_lld.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/common/byte_order.h"
#include "driver/device/engine_command_lock.h"
#include "driver/device/scanner_error_text.h"
#include "driver/scan/image_read_machine.h"
#include "driver/session/device_object_names.h"
#include "driver/session/named_session_objects.h"
#include "platform/sync/sync.h"

namespace {

// The capacity the caller gave for an output block (0 without one).
size_t OutputCapacity(const size_t* pstSizeOut) { return pstSizeOut != nullptr ? *pstSizeOut : 0; }

// An input block as far as the caller really gave it: a null pointer holds
// no bytes, whatever the size says.
struct HeldInput {
    const BYTE* bytes;
    size_t size;
};

HeldInput InputOf(const void* pvBufIn, size_t stSizeIn)
{
    return {static_cast<const BYTE*>(pvBufIn), pvBufIn != nullptr ? stSizeIn : 0};
}

// The fields of an input block: little-endian numbers, and a pointer in the
// process's own representation; nothing when the block ends before the
// field does.
std::optional<WORD> LittleEndianWordAt(HeldInput in, size_t offset)
{
    if (in.size < 2 || offset > in.size - 2) return std::nullopt;
    const BYTE* b = in.bytes + offset;
    return static_cast<WORD>(b[0] | (b[1] << 8));
}

std::optional<DWORD> LittleEndianDwordAt(HeldInput in, size_t offset)
{
    if (in.size < 4 || offset > in.size - 4) return std::nullopt;
    return LoadLE32(in.bytes + offset);
}

std::optional<const WCHAR*> PointerAt(HeldInput in, size_t offset)
{
    const WCHAR* p = nullptr;
    if (in.size < sizeof p || offset > in.size - sizeof p) return std::nullopt;
    std::memcpy(&p, in.bytes + offset, sizeof p);
    return p;
}

// The input blocks of the codes the dispatcher reads itself. A VARIANT is
// 16 bytes with its value at byte 8.
constexpr size_t kVariantSize = 16;
constexpr size_t kVariantValue = 8;

// PYRLLD_CC_SET_PAGE_NUMBER: the page number is the DWORD at byte 0.
constexpr size_t kPageNumberInput = 4;
std::optional<DWORD> PageNumberField(HeldInput in) { return LittleEndianDwordAt(in, 0); }

// PYRLLD_CC_RESERVED_27: the DWORD at byte 0, 0 when the block is shorter.
DWORD ReservedValueField(HeldInput in) { return LittleEndianDwordAt(in, 0).value_or(0); }

// PYRLLD_CC_SET_TRAY_HEIGHT: the height is the 16-bit value of a VARIANT,
// bytes 8 and 9.
constexpr size_t kTrayHeightInput = kVariantValue + 2;
std::optional<WORD> TrayHeightField(HeldInput in) { return LittleEndianWordAt(in, kVariantValue); }

// PYRLLD_CC_SEND_LCD_STRING: a VARIANT whose value (bytes 8 to 15) is the
// text pointer, which must not be null; the line, when a whole second
// VARIANT is given, is its 16-bit value (bytes 24 and 25), else 0.
constexpr size_t kLcdStringInput = kVariantSize;
struct LcdStringFields {
    const WCHAR* text;
    WORD line;
};

std::optional<LcdStringFields> LcdStringFieldsOf(HeldInput in)
{
    const std::optional<const WCHAR*> text = PointerAt(in, kVariantValue);
    if (!text || *text == nullptr) return std::nullopt;
    const WORD line = in.size >= 2 * kVariantSize ? LittleEndianWordAt(in, kVariantSize + kVariantValue).value_or(0)
                                                  : WORD{0};
    return LcdStringFields{*text, line};
}

// PYRLLD_CC_SESSION_STATE_CHANGED: the state is a DWORD (SessionStateChanged
// reads it).
constexpr size_t kSessionStateInput = 4;

// A DWORD into an output block, low byte first.
void StoreLittleEndianDword(void* out, DWORD value)
{
    auto* b = static_cast<BYTE*>(out);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
}

}  // namespace

CPYREngineLLD::CPYREngineLLD(const std::u16string& devicePath)
    : CPYRBaseLLD(devicePath), m_pImageRead(std::make_unique<ImageReadMachine>(*this))
{
    m_dwReadTimeout = m_dwNormalTimeout;
    m_pSettings = std::make_unique<CScannerSettings_Engine>();
    m_hCalibrationStartEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hCalibrationStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);

    // One button thread per scanner across processes: whoever takes this
    // event (auto-reset, initially signalled) runs it. Opened after a denied
    // create, it keeps the right to be set again when that thread stops.
    m_hButtonThreadEvent = CreateOrOpenSessionEvent(ButtonThreadEventName(devicePath), true);
}

CPYREngineLLD::~CPYREngineLLD()
{
    // The calibration thread works on this object: it ends first.
    EndCalibrationThread(true);
    if (m_hCalibrationStartEvent != nullptr) CloseHandle(m_hCalibrationStartEvent);
    if (m_hCalibrationStopEvent != nullptr) CloseHandle(m_hCalibrationStopEvent);
    // A no-op when not open (no "not open" error line for every object).
    if (m_ulStatus != PYRLLD_STATUS_CLOSED) CloseScanner();
    if (m_hButtonThreadEvent != nullptr) CloseHandle(m_hButtonThreadEvent);
}

// The handlers of the control-code table: each runs one code's operation
// with the request's arguments, after the dispatcher checked the entry's
// sizes.
struct CPYREngineLLD::ControlHandlers {
    using Request = const ControlRequest&;

    static DWORD LockScanner(CPYREngineLLD& lld, Request r) { return lld.LockScanner(r.pvBufIn, r.stSizeIn); }
    static DWORD UnlockScanner(CPYREngineLLD& lld, Request) { return lld.UnlockScanner(); }
    // The status DWORD into the first 4 bytes of the output block.
    static DWORD Status(CPYREngineLLD& lld, Request r)
    {
        StoreLittleEndianDword(r.pvBufOut, lld.GetStatus());
        *r.pstSizeOut = 4;
        return LLD_ERR_OK;
    }
    static DWORD Info(CPYREngineLLD& lld, Request r) { return lld.GetScannerInfoString(r.pstrXMLOut); }
    static DWORD PollSensor(CPYREngineLLD& lld, Request r)
    {
        const DWORD result = lld.PollSensor(r.pvBufOut, r.strXMLIn);
        *r.pstSizeOut = result == LLD_ERR_OK ? 4 : 0;
        return result;
    }
    static DWORD GetSupported(CPYREngineLLD& lld, Request r) { return lld.GetScannerSupportedString(r.pstrXMLOut); }
    static DWORD GetCurrent(CPYREngineLLD& lld, Request r) { return lld.GetScannerCurrentString(r.pstrXMLOut); }
    static DWORD SetCurrent(CPYREngineLLD& lld, Request r) { return lld.SetScannerCurrentString(r.strXMLIn); }
    static DWORD ResetSettings(CPYREngineLLD& lld, Request r) { return lld.ResetCurrentSettings(r.pstrXMLOut); }
    static DWORD ResetHardware(CPYREngineLLD& lld, Request) { return lld.ResetHardware(); }
    static DWORD CancelOperation(CPYREngineLLD& lld, Request) { return lld.CancelOperation(); }
    static DWORD GetFirmwareVersion(CPYREngineLLD& lld, Request r) { return lld.GetFirmwareVersion(r.pstrXMLOut); }
    static DWORD WriteFirmware(CPYREngineLLD& lld, Request r)
    {
        return lld.WriteFirmware(r.pvBufIn, r.stSizeIn, r.strXMLIn);
    }
    static DWORD PollButton(CPYREngineLLD& lld, Request r)
    {
        const DWORD result = lld.PollButton(r.pvBufOut, r.strXMLIn);
        *r.pstSizeOut = result == LLD_ERR_OK ? 4 : 0;
        return result;
    }
    static DWORD GetIndicator(CPYREngineLLD& lld, Request r)
    {
        return lld.GetIndicator(r.pvBufOut, r.pstSizeOut, r.strXMLIn);
    }
    static DWORD SetIndicator(CPYREngineLLD& lld, Request r)
    {
        return lld.SetIndicator(r.pvBufIn, r.stSizeIn, r.strXMLIn);
    }
    static DWORD Control(CPYREngineLLD& lld, Request r) { return lld.ExecControl(r.pvBufIn, r.stSizeIn, r.strXMLIn); }
    static DWORD ResetScannerCounter(CPYREngineLLD& lld, Request r)
    {
        return lld.ResetScannerCounter(r.pvBufIn, r.stSizeIn, r.strXMLIn);
    }
    static DWORD SessionStateChanged(CPYREngineLLD& lld, Request r)
    {
        return lld.SessionStateChanged(r.pvBufIn, r.stSizeIn);
    }
    static DWORD GetCalibrationStatus(CPYREngineLLD& lld, Request r)
    {
        const DWORD result =
            lld.GetCalibrationStatus(r.pvBufIn, r.pvBufOut, OutputCapacity(r.pstSizeOut), r.pstrXMLOut);
        if (r.pstSizeOut != nullptr) *r.pstSizeOut = result == LLD_ERR_OK ? 4 : 0;
        return result;
    }
    static DWORD StartCalibration(CPYREngineLLD& lld, Request r) { return lld.StartCalibration(r.pstrXMLOut); }
    static DWORD PollButtons(CPYREngineLLD& lld, Request r) { return lld.PollButtons(r.pstrXMLOut); }
    static DWORD GetBackgroundData(CPYREngineLLD& lld, Request r)
    {
        return lld.GetBackgroundData(r.pvBufOut, r.pstSizeOut, r.pstrXMLOut);
    }
    static DWORD WriteDefaultFirmware(CPYREngineLLD& lld, Request) { return lld.WriteDefaultFirmware(); }
    static DWORD WriteToLCD(CPYREngineLLD& lld, Request r) { return lld.WriteToLCD(r.pvBufIn, r.stSizeIn, r.strXMLIn); }
    static DWORD Reserved25(CPYREngineLLD& lld, Request) { return lld.ReservedControl2(); }
    static DWORD SetPageNumber(CPYREngineLLD& lld, Request r)
    {
        const std::optional<DWORD> page = PageNumberField(InputOf(r.pvBufIn, r.stSizeIn));
        if (!page) return LLD_ERR_INVALID_PARAMETER;
        lld.m_dwPageNumber = *page;
        return LLD_ERR_OK;
    }
    static DWORD Reserved27(CPYREngineLLD& lld, Request r)
    {
        return lld.ReservedControl1(r.strXMLIn, ReservedValueField(InputOf(r.pvBufIn, r.stSizeIn)));
    }
    static DWORD SetTrayHeight(CPYREngineLLD& lld, Request r)
    {
        const std::optional<WORD> height = TrayHeightField(InputOf(r.pvBufIn, r.stSizeIn));
        if (!height) return LLD_ERR_INVALID_PARAMETER;
        lld.m_wTrayHeight = *height;
        return lld.SetTrayHeight(lld.m_wTrayHeight);
    }
    static DWORD SendLCDString(CPYREngineLLD& lld, Request r)
    {
        const std::optional<LcdStringFields> fields = LcdStringFieldsOf(InputOf(r.pvBufIn, r.stSizeIn));
        if (!fields) return LLD_ERR_INVALID_PARAMETER;
        lld.m_pLCDText = fields->text;
        lld.m_wLCDLine = fields->line;
        return lld.SendLCDString(lld.m_wLCDLine, lld.m_pLCDText);
    }
    // The five codes the export layer answers itself (lld_exports.cpp); one
    // that reaches a driver object is not implemented there.
    static DWORD AnsweredByTheExport(CPYREngineLLD&, Request) { return LLD_ERR_NOT_IMPLEMENTED; }
    static DWORD NotImplemented(CPYREngineLLD&, Request) { return LLD_ERR_NOT_IMPLEMENTED; }
};

std::span<const CPYREngineLLD::ControlCodeEntry> CPYREngineLLD::ControlCodes()
{
    using H = ControlHandlers;
    constexpr ControlWakeup none = ControlWakeup::None;
    constexpr ControlWakeup wake = ControlWakeup::AfterCall;
    // clang-format off
    static constexpr ControlCodeEntry kTable[] = {
        // code                            handler                  wake  input               output
        {PYRLLD_CC_LOCK_SCANNER,           H::LockScanner,          none, 0,                  0},
        {PYRLLD_CC_UNLOCK_SCANNER,         H::UnlockScanner,        none, 0,                  0},
        {PYRLLD_CC_GET_SCANNERS,           H::AnsweredByTheExport,  none, 0,                  0},
        {PYRLLD_CC_OPEN,                   H::AnsweredByTheExport,  none, 0,                  0},
        {PYRLLD_CC_CLOSE,                  H::AnsweredByTheExport,  none, 0,                  0},
        {PYRLLD_CC_GET_NAMESPACES,         H::AnsweredByTheExport,  none, 0,                  0},
        {PYRLLD_CC_GET_SCHEMA,             H::AnsweredByTheExport,  none, 0,                  0},
        {PYRLLD_CC_STATUS,                 H::Status,               none, 0,                  4},
        {PYRLLD_CC_INFO,                   H::Info,                 wake, 0,                  0},
        {PYRLLD_CC_POLL_SENSOR,            H::PollSensor,           wake, 0,                  4},
        {PYRLLD_CC_GET_SUPPORTED,          H::GetSupported,         none, 0,                  0},
        {PYRLLD_CC_GET_CURRENT,            H::GetCurrent,           none, 0,                  0},
        {PYRLLD_CC_SET_CURRENT,            H::SetCurrent,           none, 0,                  0},
        {PYRLLD_CC_RESET_SETTINGS,         H::ResetSettings,        none, 0,                  0},
        {PYRLLD_CC_RESET_HARDWARE,         H::ResetHardware,        wake, 0,                  0},
        {PYRLLD_CC_CANCEL_OPERATION,       H::CancelOperation,      wake, 0,                  0},
        {PYRLLD_CC_GET_FIRMWARE_VERSION,   H::GetFirmwareVersion,   none, 0,                  0},
        {PYRLLD_CC_WRITE_FIRMWARE,         H::WriteFirmware,        wake, 0,                  0},
        {PYRLLD_CC_POLL_BUTTON,            H::PollButton,           none, 0,                  4},
        {PYRLLD_CC_GET_INDICATOR,          H::GetIndicator,         wake, 0,                  0},
        {PYRLLD_CC_SET_INDICATOR,          H::SetIndicator,         wake, 0,                  0},
        {PYRLLD_CC_CONTROL,                H::Control,              wake, 0,                  0},
        {PYRLLD_CC_RESET_SCANNER_COUNTER,  H::ResetScannerCounter,  wake, 0,                  0},
        {PYRLLD_CC_SESSION_STATE_CHANGED,  H::SessionStateChanged,  none, kSessionStateInput, 0},
        {PYRLLD_CC_GET_CALIBRATION_STATUS, H::GetCalibrationStatus, none, 0,                  0},
        {PYRLLD_CC_START_CALIBRATION,      H::StartCalibration,     none, 0,                  0},
        {PYRLLD_CC_POLL_BUTTONS,           H::PollButtons,          none, 0,                  0},
        {PYRLLD_CC_GET_BACKGROUND_DATA,    H::GetBackgroundData,    none, 0,                  0},
        {PYRLLD_CC_WRITE_DEFAULT_FIRMWARE, H::WriteDefaultFirmware, wake, 0,                  0},
        {PYRLLD_CC_GET_CLEANING_STATUS,    H::NotImplemented,       none, 0,                  0},
        {PYRLLD_CC_START_CLEANING,         H::NotImplemented,       none, 0,                  0},
        {PYRLLD_CC_LCD_SPLASH,             H::NotImplemented,       none, 0,                  0},
        {PYRLLD_CC_SET_LCD_COLORS,         H::NotImplemented,       none, 0,                  0},
        {PYRLLD_CC_WRITE_TO_LCD,           H::WriteToLCD,           none, 0,                  0},
        {PYRLLD_CC_PASS_THROUGH,           H::NotImplemented,       none, 0,                  0},
        {PYRLLD_CC_RESERVED_25,            H::Reserved25,           none, 0,                  0},
        {PYRLLD_CC_SET_PAGE_NUMBER,        H::SetPageNumber,        none, kPageNumberInput,   0},
        {PYRLLD_CC_RESERVED_27,            H::Reserved27,           none, 0,                  0},
        {PYRLLD_CC_GET_DFD_INFO,           H::NotImplemented,       none, 0,                  0},
        {PYRLLD_CC_SET_TRAY_HEIGHT,        H::SetTrayHeight,        none, kTrayHeightInput,   0},
        {PYRLLD_CC_SEND_LCD_STRING,        H::SendLCDString,        none, kLcdStringInput,    0},
    };
    // clang-format on
    return kTable;
}

DWORD CPYREngineLLD::DoControlCode(DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn,
                                   size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"DoControlCode");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"dwControlCode = %d", dwControlCode);

    if (m_bReconnect && (dwControlCode & PYRLLD_CCF_DEVICE) != 0 && dwControlCode != PYRLLD_CC_SESSION_STATE_CHANGED &&
        m_ulStatus != PYRLLD_STATUS_CLOSED) {
        // A closed handle is opened again, whoever closed it (a session
        // event maybe beside this call): the test and the reopen hold the
        // command lock as that close does.
        EngineCommandGuard guard;
        m_bClosedBySessionEvent = false;
        if (IsDeviceHandleClosed()) ReopenDevice();
    }

    const std::span<const ControlCodeEntry> table = ControlCodes();
    const auto entry = std::ranges::find(table, dwControlCode, &ControlCodeEntry::code);
    if (entry == table.end()) {
        result = LLD_ERR_NOT_IMPLEMENTED;
    } else {
        if (InputOf(pvBufIn, stSizeIn).size < entry->inputSize || OutputCapacity(pstSizeOut) < entry->outputSize) {
            result = LLD_ERR_INVALID_PARAMETER;
        } else {
            result = entry->handler(*this, {strXMLIn, pstrXMLOut, pvBufIn, stSizeIn, pvBufOut, pstSizeOut});
        }
        if (entry->wakeup == ControlWakeup::AfterCall) SignalWakeup();
    }
    FUNC_TRACE_END();
    return result;
}

void CPYREngineLLD::GetLastErrorString(std::u16string& strError, DWORD dwResult)
{
    FUNC_TRACE(u"GetLastErrorString");
    FUNC_TRACE_INPUT(SetReturnDWORD, &dwResult, u"ErrorCode = 0x%X", dwResult);
    strError = GetErrorText(dwResult);
    FUNC_TRACE_END();
}

// The session's operations are in driver/session/, the information and
// settings requests in driver/operations/, the buttons, sensors, indicators
// and LCD in driver/panel/, maintenance and firmware in driver/maintenance/
// and driver/firmware/.
bool CPYREngineLLD::IsDeviceHandleClosed() { return !m_ScannerDevice.IsOpen(); }
void CPYREngineLLD::ReopenDevice() { m_ScannerDevice.Open(true); }
