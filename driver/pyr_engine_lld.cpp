#include "driver/pyr_engine_lld.h"

#include <cstring>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/engine_command_lock.h"
#include "driver/device/scanner_error_text.h"
#include "driver/session/device_object_names.h"
#include "driver/session/named_session_objects.h"
#include "platform/sync/sync.h"

namespace {

// The capacity the caller gave for an output block (0 without one).
size_t OutputCapacity(const size_t* pstSizeOut) { return pstSizeOut != nullptr ? *pstSizeOut : 0; }

DWORD ReadDword(const void* p)
{
    const auto* b = static_cast<const BYTE*>(p);
    return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
           (static_cast<DWORD>(b[3]) << 24);
}

WORD ReadWord(const void* p, size_t offset)
{
    const auto* b = static_cast<const BYTE*>(p) + offset;
    return static_cast<WORD>(b[0] | (b[1] << 8));
}

}  // namespace

CPYREngineLLD::CPYREngineLLD(const std::u16string& devicePath) : CPYRBaseLLD(devicePath)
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

DWORD CPYREngineLLD::DoControlCode(DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn,
                                   size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"DoControlCode");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result, u"dwControlCode = %d", dwControlCode);

    if (m_bReconnect && (dwControlCode & PYRLLD_CCF_DEVICE) != 0 && dwControlCode != PYRLLD_CC_SESSION_STATE_CHANGED &&
        m_ulStatus != PYRLLD_STATUS_CLOSED && m_bClosedBySessionEvent) {
        // A session event closed the handle, maybe beside this call: the test
        // and the reopen hold the command lock as that close does.
        EngineCommandGuard guard;
        m_bClosedBySessionEvent = false;
        if (IsDeviceHandleClosed()) ReopenDevice();
    }

    bool wakeup = false;
    switch (dwControlCode) {
    case PYRLLD_CC_LOCK_SCANNER: result = LockScanner(pvBufIn, stSizeIn); break;
    case PYRLLD_CC_UNLOCK_SCANNER: result = UnlockScanner(); break;
    case PYRLLD_CC_STATUS:
        if (OutputCapacity(pstSizeOut) < 4) {
            result = LLD_ERR_INVALID_PARAMETER;
        } else {
            const DWORD status = GetStatus();
            auto* out = static_cast<BYTE*>(pvBufOut);
            for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>((status >> (8 * i)) & 0xFF);
            *pstSizeOut = 4;
            result = LLD_ERR_OK;
        }
        break;
    case PYRLLD_CC_INFO:
        result = GetScannerInfoString(pstrXMLOut);
        wakeup = true;
        break;
    case PYRLLD_CC_POLL_SENSOR:
        if (OutputCapacity(pstSizeOut) < 4) {
            result = LLD_ERR_INVALID_PARAMETER;
        } else {
            result = PollSensor(pvBufOut, strXMLIn);
            *pstSizeOut = result == LLD_ERR_OK ? 4 : 0;
        }
        wakeup = true;
        break;
    case PYRLLD_CC_GET_SUPPORTED: result = GetScannerSupportedString(pstrXMLOut); break;
    case PYRLLD_CC_GET_CURRENT: result = GetScannerCurrentString(pstrXMLOut); break;
    case PYRLLD_CC_SET_CURRENT: result = SetScannerCurrentString(strXMLIn); break;
    case PYRLLD_CC_RESET_SETTINGS: result = ResetCurrentSettings(pstrXMLOut); break;
    case PYRLLD_CC_RESET_HARDWARE:
        result = ResetHardware();
        wakeup = true;
        break;
    case PYRLLD_CC_CANCEL_OPERATION:
        result = CancelOperation();
        wakeup = true;
        break;
    case PYRLLD_CC_GET_FIRMWARE_VERSION: result = GetFirmwareVersion(pstrXMLOut); break;
    case PYRLLD_CC_WRITE_FIRMWARE:
        result = WriteFirmware(pvBufIn, stSizeIn, strXMLIn);
        wakeup = true;
        break;
    case PYRLLD_CC_POLL_BUTTON:
        if (OutputCapacity(pstSizeOut) < 4) {
            result = LLD_ERR_INVALID_PARAMETER;
        } else {
            result = PollButton(pvBufOut, strXMLIn);
            *pstSizeOut = result == LLD_ERR_OK ? 4 : 0;
        }
        break;
    case PYRLLD_CC_GET_INDICATOR:
        result = GetIndicator(pvBufOut, pstSizeOut, strXMLIn);
        wakeup = true;
        break;
    case PYRLLD_CC_SET_INDICATOR:
        result = SetIndicator(pvBufIn, stSizeIn, strXMLIn);
        wakeup = true;
        break;
    case PYRLLD_CC_CONTROL:
        result = ExecControl(pvBufIn, stSizeIn, strXMLIn);
        wakeup = true;
        break;
    case PYRLLD_CC_RESET_SCANNER_COUNTER:
        result = ResetScannerCounter(pvBufIn, stSizeIn, strXMLIn);
        wakeup = true;
        break;
    case PYRLLD_CC_SESSION_STATE_CHANGED:
        // The state is a DWORD: fewer bytes are refused.
        result = stSizeIn < 4 ? LLD_ERR_INVALID_PARAMETER : SessionStateChanged(pvBufIn, stSizeIn);
        break;
    case PYRLLD_CC_GET_CALIBRATION_STATUS:
        result = GetCalibrationStatus(pvBufIn, pvBufOut, OutputCapacity(pstSizeOut), pstrXMLOut);
        if (pstSizeOut != nullptr) *pstSizeOut = result == LLD_ERR_OK ? 4 : 0;
        break;
    case PYRLLD_CC_START_CALIBRATION: result = StartCalibration(pstrXMLOut); break;
    case PYRLLD_CC_POLL_BUTTONS: result = PollButtons(pstrXMLOut); break;
    case PYRLLD_CC_GET_BACKGROUND_DATA: result = GetBackgroundData(pvBufOut, pstSizeOut, pstrXMLOut); break;
    case PYRLLD_CC_WRITE_DEFAULT_FIRMWARE:
        result = WriteDefaultFirmware();
        wakeup = true;
        break;
    case PYRLLD_CC_WRITE_TO_LCD: result = WriteToLCD(pvBufIn, stSizeIn, strXMLIn); break;
    case PYRLLD_CC_RESERVED_25: result = ReservedControl2(); break;
    case PYRLLD_CC_SET_PAGE_NUMBER:
        if (pvBufIn == nullptr || stSizeIn < 4) {
            result = LLD_ERR_INVALID_PARAMETER;
        } else {
            m_dwPageNumber = ReadDword(pvBufIn);
            result = LLD_ERR_OK;
        }
        break;
    case PYRLLD_CC_RESERVED_27:
        result = ReservedControl1(strXMLIn, pvBufIn != nullptr && stSizeIn >= 4 ? ReadDword(pvBufIn) : 0);
        break;
    case PYRLLD_CC_SET_TRAY_HEIGHT:
        // The height is the 16-bit value of a VARIANT: bytes 8 and 9.
        if (pvBufIn == nullptr || stSizeIn < 10) {
            result = LLD_ERR_INVALID_PARAMETER;
        } else {
            m_wTrayHeight = ReadWord(pvBufIn, 8);
            result = SetTrayHeight(m_wTrayHeight);
        }
        break;
    case PYRLLD_CC_SEND_LCD_STRING:
        // A VARIANT whose value (bytes 8 to 15) is the text pointer; the line,
        // when given, is the 16-bit value of a second VARIANT (bytes 24, 25).
        if (pvBufIn == nullptr || stSizeIn < 16) {
            result = LLD_ERR_INVALID_PARAMETER;
        } else {
            const WCHAR* text = nullptr;
            std::memcpy(&text, static_cast<const BYTE*>(pvBufIn) + 8, sizeof text);
            if (text == nullptr) {
                result = LLD_ERR_INVALID_PARAMETER;
            } else {
                m_pLCDText = text;
                m_wLCDLine = stSizeIn >= 32 ? ReadWord(pvBufIn, 24) : 0;
                result = SendLCDString(m_wLCDLine, m_pLCDText);
            }
        }
        break;
    default: result = LLD_ERR_NOT_IMPLEMENTED; break;
    }
    if (wakeup) SignalWakeup();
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
