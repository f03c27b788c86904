// raw_Control: the control word, the argument rules and the HAL's control
// codes with the driver code each sends.
#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "hal/service/hal_control_names.h"
#include "hal/service/hal_process_locks.h"
#include "hal/service/hal_results.h"
#include "hal/service/hal_variant_args.h"
#include "hal/service/pyr_hal_scanner_base.h"
#include "platform/services/console_session.h"
#include "support/logging/func_trace.h"

namespace {

std::u16string TextOf(BSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

}  // namespace

HRESULT CPYRHALScannerBase::ForwardCode(const WCHAR* name, DWORD dwCode, BSTR strXMLIn, BSTR* pstrXMLOut,
                                        const void* pvBufIn, size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut,
                                        bool traceFailure, BSTR* pstrError)
{
    if (m_pfnControl == nullptr) return E_FAIL;
    if (CallLLD(m_pvDevHandle, dwCode, strXMLIn, pstrXMLOut, pvBufIn, stSizeIn, pvBufOut, pstSizeOut, pstrError)) {
        const BSTR shown = pstrXMLOut != nullptr && *pstrXMLOut != nullptr ? *pstrXMLOut : *pstrError;
        const std::u16string format = std::u16string(name) + u": \"%s\"";
        LOG_DATA_INFO_MSG(format.c_str(), TextOf(shown).c_str());
        return S_OK;
    }
    if (traceFailure) {
        const std::u16string format = std::u16string(name) + u" Failed: \"%s\"";
        LOG_ERROR_MSG(format.c_str(), *pstrError != nullptr ? *pstrError : u"NULL");
    }
    return kHalDriverFailed;
}

HRESULT CPYRHALScannerBase::raw_Control(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut)
{
    HRESULT hr = S_OK;
    FUNC_TRACE(u"CPYRHALScannerBase::raw_Control");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr,
                     u"lCC = 0x%08X, strXMLIn = \"%s\", strXMLOut = 0x%08X, pvBufIn = 0x%08X, pvBufOut = 0x%08X", lCC,
                     strXMLIn != nullptr ? strXMLIn : u"", static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pstrXMLOut)),
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pvBufIn)),
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pvBufOut)));
    FUNC_TRACE_OUTPUTS(u"hr = 0x%08X", &hr, FTP_DWORD);
    if (pvBufIn == nullptr || pvBufOut == nullptr || pstrXMLOut == nullptr) {
        hr = E_FAIL;
        FUNC_TRACE_END();
        return hr;
    }
    if (lCC < 0) {
        hr = E_NOTIMPL;
        FUNC_TRACE_END();
        return hr;
    }
    const DWORD word = static_cast<DWORD>(lCC);
    const DWORD code = word & 0xFF;
    LOG_INFO_MSG(u"STANDARD CONTROL CODE: CC: 0x%02X, Flags: 0x%02X, Value: 0x%04X", code, (word >> 24) & 0xFF,
                 (word >> 8) & 0xFFFF);

    const WCHAR* name = HalControlCodeName(code);
    BSTR error = nullptr;
    const bool inUseAnswer = code == PYRHAL_CC_SET_CURRENT || code == PYRHAL_CC_SET_TRAY_HEIGHT;
    switch (code) {
    case PYRHAL_CC_GET_SCANNERS:
        if (m_pfnControl == nullptr) {
            hr = E_FAIL;
        } else if (CallLLD(nullptr, PYRLLD_CC_GET_SCANNERS, nullptr, pstrXMLOut, nullptr, 0, nullptr, nullptr,
                           &error)) {
            LOG_DATA_INFO_MSG(u"PYRHAL_CC_GET_SCANNERS: \"%s\"", TextOf(*pstrXMLOut).c_str());
        } else {
            LOG_ERROR_MSG(u"PYRHAL_CC_GET_SCANNERS Failed: \"%s\"", error != nullptr ? error : u"NULL");
            hr = kHalDriverFailed;
        }
        break;
    case PYRHAL_CC_STATUS: hr = ControlStatus(pvBufOut, &error); break;
    case PYRHAL_CC_INFO:
        hr = ForwardCode(name, PYRLLD_CC_INFO, nullptr, pstrXMLOut, nullptr, 0, nullptr, nullptr, true, &error);
        break;
    case PYRHAL_CC_POLL_SENSOR:
        hr = ControlDwordOut(name, PYRLLD_CC_POLL_SENSOR, strXMLIn, nullptr, nullptr, 0, pvBufOut, pstrXMLOut, &error);
        break;
    case PYRHAL_CC_GET_SUPPORTED:
        hr =
            ForwardCode(name, PYRLLD_CC_GET_SUPPORTED, nullptr, pstrXMLOut, nullptr, 0, nullptr, nullptr, true, &error);
        break;
    case PYRHAL_CC_GET_CURRENT:
        hr = ForwardCode(name, PYRLLD_CC_GET_CURRENT, nullptr, pstrXMLOut, nullptr, 0, nullptr, nullptr, true, &error);
        break;
    case PYRHAL_CC_SET_CURRENT:
        hr = ForwardCode(name, PYRLLD_CC_SET_CURRENT, strXMLIn, pstrXMLOut, nullptr, 0, nullptr, nullptr, true, &error);
        break;
    case PYRHAL_CC_RESET_SETTINGS:
        hr = ForwardCode(name, PYRLLD_CC_RESET_SETTINGS, nullptr, pstrXMLOut, nullptr, 0, nullptr, nullptr, true,
                         &error);
        break;
    case PYRHAL_CC_RESET_HARDWARE:
        hr = ForwardCode(name, PYRLLD_CC_RESET_HARDWARE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, true, &error);
        break;
    case PYRHAL_CC_CANCEL_OPERATION:
        if (m_pfnControl == nullptr) {
            hr = E_FAIL;
        } else if (CallLLD(m_pvDevHandle, PYRLLD_CC_CANCEL_OPERATION, nullptr, nullptr, nullptr, 0, nullptr, nullptr,
                           &error)) {
            LOG_DATA_INFO_MSG(u"PYRHAL_CC_CANCEL_OPERATION");
        } else {
            LOG_ERROR_MSG(u"PYRHAL_CC_CANCEL_OPERATION Failed: \"%s\"", error != nullptr ? error : u"NULL");
            hr = kHalDriverFailed;
        }
        break;
    case PYRHAL_CC_GET_FIRMWARE_VERSION:
        hr = ForwardCode(name, PYRLLD_CC_GET_FIRMWARE_VERSION, nullptr, pstrXMLOut, nullptr, 0, nullptr, nullptr, true,
                         &error);
        break;
    case PYRHAL_CC_WRITE_FIRMWARE: hr = ControlWriteFirmware(strXMLIn, pstrXMLOut, pvBufIn, &error); break;
    case PYRHAL_CC_OPEN: hr = ControlOpen(&error); break;
    case PYRHAL_CC_CLOSE: hr = ControlClose(); break;
    case PYRHAL_CC_ALLOCATE_RBLOCKS: hr = ControlAllocateRasterBlocks(strXMLIn, pstrXMLOut); break;
    case PYRHAL_CC_RELEASE_RBLOCKS:
        if (m_pRasterBlocks != nullptr) m_pRasterBlocks->Release();
        m_pRasterBlocks = nullptr;
        break;
    case PYRHAL_CC_CONTROL:
    case PYRHAL_CC_RESET_SCANNER_COUNTER: {
        if (pvBufIn->vt != VT_UI4) {
            hr = E_FAIL;
            break;
        }
        const bool control = code == PYRHAL_CC_CONTROL;
        hr = ForwardCode(name, control ? PYRLLD_CC_CONTROL : PYRLLD_CC_RESET_SCANNER_COUNTER, strXMLIn, pstrXMLOut,
                         &pvBufIn->ulVal, sizeof(DWORD), nullptr, nullptr, !control, &error);
        if (hr == S_OK && !control) UpdateCountersInRegistry(m_pvDevHandle);
        break;
    }
    case PYRHAL_CC_ALLOCATEVBUFF: hr = ControlAllocateVBuffer(strXMLIn); break;
    case PYRHAL_CC_RELEASEVBUFF: hr = ControlReleaseVBuffer(strXMLIn); break;
    case PYRHAL_CC_WRITE_DEFAULT_FIRMWARE:
        hr = ForwardCode(name, PYRLLD_CC_WRITE_DEFAULT_FIRMWARE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, true,
                         &error);
        break;
    case PYRHAL_CC_START_CALIBRATION:
        hr = ForwardCode(name, PYRLLD_CC_START_CALIBRATION, nullptr, pstrXMLOut, nullptr, 0, nullptr, nullptr, true,
                         &error);
        break;
    case PYRHAL_CC_GET_CALIBRATION_STATUS:
    case PYRHAL_CC_GET_CLEANING_STATUS:
        if (pvBufIn->vt != VT_UI4) {
            hr = E_FAIL;
            break;
        }
        hr = ControlDwordOut(name,
                             code == PYRHAL_CC_GET_CALIBRATION_STATUS ? PYRLLD_CC_GET_CALIBRATION_STATUS
                                                                      : PYRLLD_CC_GET_CLEANING_STATUS,
                             nullptr, pstrXMLOut, &pvBufIn->ulVal, sizeof(DWORD), pvBufOut, nullptr, &error);
        break;
    case PYRHAL_CC_START_CLEANING:
        hr = ForwardCode(name, PYRLLD_CC_START_CLEANING, nullptr, pstrXMLOut, nullptr, 0, nullptr, nullptr, true,
                         &error);
        break;
    case PYRHAL_CC_LCD_SPLASH:
        hr = ForwardCode(name, PYRLLD_CC_LCD_SPLASH, nullptr, nullptr, nullptr, 0, nullptr, nullptr, true, &error);
        break;
    case PYRHAL_CC_SET_LCD_COLORS:
        if (pvBufIn->vt != VT_I8) {
            hr = E_FAIL;
            break;
        }
        hr = ForwardCode(name, PYRLLD_CC_SET_LCD_COLORS, nullptr, nullptr, &pvBufIn->llVal, sizeof(LONGLONG), nullptr,
                         nullptr, true, &error);
        break;
    case PYRHAL_CC_WRITE_TO_LCD: hr = ControlWriteToLCD(pvBufIn, &error); break;
    case PYRHAL_CC_PASS_THROUGH: hr = ControlPassThrough(strXMLIn, pstrXMLOut, pvBufIn, pvBufOut, &error); break;
    case PYRHAL_CC_POLL_BUTTON:
        hr = ControlDwordOut(name, PYRLLD_CC_POLL_BUTTON, strXMLIn, nullptr, nullptr, 0, pvBufOut, nullptr, &error);
        break;
    case PYRHAL_CC_POLL_BUTTONS:
    case PYRHAL_CC_GET_DFD_INFO: {
        const bool given = pvBufIn->vt == VT_UI4;
        hr = ForwardCode(name, code == PYRHAL_CC_POLL_BUTTONS ? PYRLLD_CC_POLL_BUTTONS : PYRLLD_CC_GET_DFD_INFO,
                         nullptr, pstrXMLOut, given ? &pvBufIn->ulVal : nullptr, given ? sizeof(DWORD) : 0, nullptr,
                         nullptr, true, &error);
        break;
    }
    case PYRHAL_CC_DISABLE_BUTTON_THREAD:
        if (pvBufIn->vt != VT_UI4) {
            LOG_ERROR_MSG(u"PYRHAL_CC_DISABLE_BUTTON_THREAD Failed: incorrect type for Process Id");
            hr = E_FAIL;
        } else if (m_pParent != nullptr) {
            m_pParent->RegisterScanner(this, pvBufIn->ulVal);
        }
        break;
    case PYRHAL_CC_ENABLE_BUTTON_THREAD:
        if (m_pParent != nullptr) m_pParent->UnregisterScanner(this);
        break;
    case PYRHAL_CC_SET_PROCESS_ID:
        if (pvBufIn->vt != VT_UI4) {
            LOG_ERROR_MSG(u"PYRHAL_CC_SET_PROCESS_ID Failed: incorrect type for Process Id");
            hr = E_FAIL;
        } else {
            m_dwClientProcessId = pvBufIn->ulVal;
            m_dwClientSessionId = WTSGetActiveConsoleSessionId();
            m_bProcessIdRecorded = true;
        }
        break;
    case PYRHAL_CC_EXTRACT_HELP: hr = ControlExtractHelp(strXMLIn); break;
    case PYRHAL_CC_SET_PAGE_NUMBER:
        if (pvBufIn->vt != VT_UI4) {
            hr = E_FAIL;
            break;
        }
        hr = ForwardCode(name, PYRLLD_CC_SET_PAGE_NUMBER, nullptr, nullptr, &pvBufIn->ulVal, sizeof(DWORD), nullptr,
                         nullptr, false, &error);
        break;
    case PYRHAL_CC_RESERVED_38:
        hr = ForwardCode(name, PYRLLD_CC_RESERVED_27, strXMLIn, nullptr, nullptr, 0, nullptr, nullptr, false, &error);
        break;
    case PYRHAL_CC_SET_TRAY_HEIGHT:
        hr = ForwardCode(name, PYRLLD_CC_SET_TRAY_HEIGHT, strXMLIn, pstrXMLOut, pvBufIn, sizeof(VARIANT), nullptr,
                         nullptr, true, &error);
        break;
    default:  // 1, 2 and every code above 40 have no action
        break;
    }
    if (inUseAnswer && hr == kHalDriverFailed && ErrorCodeOf(error) == static_cast<int>(LLD_ERR_IN_USE)) hr = kHalInUse;
    SysFreeString(error);
    FUNC_TRACE_END();
    return hr;
}

HRESULT CPYRHALScannerBase::ControlStatus(VARIANT* pvBufOut, BSTR* pstrError)
{
    if (!HoldsDwordOutput(pvBufOut)) return E_INVALIDARG;
    if (m_pfnControl == nullptr) return E_FAIL;
    if (!m_bScannerOpened) {
        pvBufOut->ulVal = 0;
        LOG_ERROR_MSG(u"PYRHAL_CC_STATUS: Scanner is not opened");
        return E_FAIL;
    }
    size_t size = sizeof(DWORD);
    if (CallLLD(m_pvDevHandle, PYRLLD_CC_STATUS, nullptr, nullptr, nullptr, 0, &pvBufOut->ulVal, &size, pstrError)) {
        LOG_DATA_INFO_MSG(u"PYRHAL_CC_STATUS: %u", pvBufOut->ulVal);
        return S_OK;
    }
    LOG_ERROR_MSG(u"PYRHAL_CC_STATUS Failed: \"%s\"", *pstrError != nullptr ? *pstrError : u"NULL");
    return kHalDriverFailed;
}

HRESULT CPYRHALScannerBase::ControlDwordOut(const WCHAR* name, DWORD dwCode, BSTR strXMLIn, BSTR* pstrXMLOut,
                                            const void* pvBufIn, size_t stSizeIn, VARIANT* pvBufOut,
                                            BSTR* pstrErrorCopy, BSTR* pstrError)
{
    // The DWORD goes into the VARIANT's data field: only a 32-bit integer
    // VARIANT may take it (any other type may carry a pointer there).
    if (!HoldsDwordOutput(pvBufOut)) return E_INVALIDARG;
    if (m_pfnControl == nullptr) return E_FAIL;
    size_t size = sizeof(DWORD);
    if (CallLLD(m_pvDevHandle, dwCode, strXMLIn, pstrXMLOut, pvBufIn, stSizeIn, &pvBufOut->ulVal, &size, pstrError)) {
        const std::u16string format = std::u16string(name) + u": %u";
        LOG_DATA_INFO_MSG(format.c_str(), pvBufOut->ulVal);
        return S_OK;
    }
    const std::u16string format = std::u16string(name) + u" Failed: \"%s\"";
    LOG_ERROR_MSG(format.c_str(), *pstrError != nullptr ? *pstrError : u"NULL");
    if (pstrErrorCopy != nullptr && *pstrError != nullptr) {
        *pstrErrorCopy = SysAllocString(*pstrError);
    }
    return kHalDriverFailed;
}

HRESULT CPYRHALScannerBase::ControlOpen(BSTR* pstrError)
{
    if (m_pfnControl == nullptr) return E_FAIL;
    if (hal_locks::IsInUse()) return kHalInUse;
    LOG_INFO_MSG(u"Attempting to connect to scanner: %s", m_strSymbolicName.c_str());
    std::lock_guard<std::recursive_mutex> guard(hal_locks::OpenLock());
    void* handle = nullptr;
    size_t size = sizeof handle;
    const bool opened =
        CallLLD(nullptr, PYRLLD_CC_OPEN, m_strSymbolicName.c_str(), nullptr, nullptr, 0, &handle, &size, pstrError);
    m_bScannerOpened = opened;
    if (opened) {
        m_pvDevHandle = handle;
        return S_OK;
    }
    LOG_ERROR_MSG(u"Failed connecting to scanner: %s", m_strSymbolicName.c_str());
    return ErrorCodeOf(*pstrError) == static_cast<int>(LLD_ERR_IN_USE) ? kHalInUse : E_FAIL;
}

HRESULT CPYRHALScannerBase::ControlClose() { return UnlockAndDisconnect() ? S_OK : E_FAIL; }

HRESULT CPYRHALScannerBase::ControlWriteFirmware(BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, BSTR* pstrError)
{
    // The firmware image travels as a byte array in pvBufIn; any other type
    // sends no image, and the driver answers that.
    BYTE* image = nullptr;
    size_t imageSize = 0;
    if (pvBufIn->vt == kByteArrayType && !ByteArrayOf(pvBufIn, &image, &imageSize)) return E_FAIL;
    return ForwardCode(HalControlCodeName(PYRHAL_CC_WRITE_FIRMWARE), PYRLLD_CC_WRITE_FIRMWARE, strXMLIn, pstrXMLOut,
                       image, imageSize, nullptr, nullptr, true, pstrError);
}

HRESULT CPYRHALScannerBase::ControlWriteToLCD(VARIANT* pvBufIn, BSTR* pstrError)
{
    BYTE* data = nullptr;
    size_t size = 0;
    if (!ByteArrayOf(pvBufIn, &data, &size)) return E_FAIL;
    return ForwardCode(HalControlCodeName(PYRHAL_CC_WRITE_TO_LCD), PYRLLD_CC_WRITE_TO_LCD, nullptr, nullptr, data, size,
                       nullptr, nullptr, true, pstrError);
}
