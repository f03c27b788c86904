// The settings requests: the supported and current documents handed out,
// the defaults restored, and new current settings taken in, with the power
// timers they change sent to the scanner.
#include <string_view>

#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/pyr_engine_lld.h"

namespace {

constexpr DWORD kTimerLockTimeout = 1500;

// A COM string's text (empty for null).
std::u16string BstrText(BSTR text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

bool NamesAPowerTimer(const WCHAR* strXMLIn)
{
    if (strXMLIn == nullptr) return false;
    const std::u16string_view text(strXMLIn);
    for (std::u16string_view name : {u"SleepTimeout", u"OffTimeout", u"ERPTimeout"}) {
        if (text.find(name) != std::u16string_view::npos) return true;
    }
    return false;
}

}  // namespace

DWORD CPYREngineLLD::GetScannerSupportedString(BSTR* pstrXMLOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"GetScannerSupportedString");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    BSTR supported = m_pSettings->GetSupported();
    if (supported == nullptr) {
        LOG_ERROR_MSG(u"GetScannerSupportedString failed because m_pSettings->GetSupported failed");
        result = LLD_ERR_INTERNAL;
    }
    if (pstrXMLOut != nullptr) *pstrXMLOut = supported;
    else SysFreeString(supported);
    FUNC_TRACE_END();
    return result;
}

DWORD CPYREngineLLD::GetScannerCurrentString(BSTR* pstrXMLOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"GetScannerCurrentString");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    BSTR current = m_pSettings->GetCurrent();
    if (current == nullptr) {
        LOG_ERROR_MSG(u"GetScannerCurrentString failed because m_pSettings->GetCurrent failed");
        result = LLD_ERR_INTERNAL;
    }
    if (pstrXMLOut != nullptr) *pstrXMLOut = current;
    else SysFreeString(current);
    FUNC_TRACE_END();
    return result;
}

DWORD CPYREngineLLD::ResetCurrentSettings(BSTR* pstrXMLOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"ResetCurrentSettings");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (pstrXMLOut != nullptr) *pstrXMLOut = nullptr;
    if (m_ulStatus != PYRLLD_STATUS_OPEN && m_ulStatus != PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"ResetCurrentSettings failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else if (!m_pSettings->Reset()) {
        LOG_ERROR_MSG(u"ResetCurrentSettings failed m_pSettings->Reset() failed");
        result = LLD_ERR_INTERNAL;
    } else {
        BSTR current = m_pSettings->GetCurrent();
        if (current == nullptr) {
            LOG_ERROR_MSG(u"ResetCurrentSettings failed m_pSettings->GetCurrent() failed");
            result = LLD_ERR_INTERNAL;
        }
        if (pstrXMLOut != nullptr) *pstrXMLOut = current;
        else SysFreeString(current);
    }
    FUNC_TRACE_END();
    return result;
}

// New current settings. The settings object checks them and writes the new
// power timers into its NVRAM copy; a changed sleep time, a changed
// power-off time (when the scanner has that timer) and, in the second
// command generation, a changed ERP time are then sent to the scanner, under
// a 1500 ms lock of its own when the caller holds none.
//
// Settings accepted with an adjustment (0x800C) are in force just as
// settings accepted as sent: their timers are sent the same way, so that the
// scanner holds what the documents and the NVRAM copy say, and 0x800C is
// answered only when those sends succeeded.
//
// When the lock cannot be taken or the scanner refuses a timer, the settings
// go back to the document in force before the call and the NVRAM copy to
// the one kept before it, whichever timer changed, and a timer the scanner
// took before the refusal is sent back with its kept value: the caller gets
// the failure and the scanner, the documents and the copy stay as they were.
DWORD CPYREngineLLD::SetScannerCurrentString(const WCHAR* strXMLIn)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"SetScannerCurrentString");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (m_ulStatus != PYRLLD_STATUS_OPEN && m_ulStatus != PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"SetScannerCurrentString failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
        FUNC_TRACE_END();
        return result;
    }

    const bool namesTimer = NamesAPowerTimer(strXMLIn);
    const EngineNVRAMData keptNVRAM = m_pSettings->NVRAMData();
    BSTR keptCurrentText = m_pSettings->GetCurrent();
    const std::u16string keptCurrent = BstrText(keptCurrentText);
    SysFreeString(keptCurrentText);

    const DWORD accepted = m_pSettings->SetCurrent(strXMLIn);
    if (accepted != LLD_ERR_OK && accepted != LLD_ERR_VALUE_ADJUSTED) {
        LOG_ERROR_MSG(u"SetScannerCurrentString failed because m_pSettings->SetCurrent failed with %d",
                      static_cast<int>(accepted));
        result = accepted;
        FUNC_TRACE_END();
        return result;
    }
    if (!namesTimer) {
        result = accepted;
        FUNC_TRACE_END();
        return result;
    }

    const EngineNVRAMData& fresh = m_pSettings->NVRAMData();
    const WORD sleep = fresh.Get(NVRAMField::PowerSavingTime);
    const WORD off = fresh.Get(NVRAMField::PowerOffTime);
    const WORD erp = fresh.Get(NVRAMField::ERPTime);
    const bool sleepChanged = sleep != keptNVRAM.Get(NVRAMField::PowerSavingTime);
    const bool offChanged = HasPowerOffTimer(m_pSettings->InquiryData()) &&
                            off != keptNVRAM.Get(NVRAMField::PowerOffTime);
    const bool erpChanged = m_EngineScanner.m_bNewCommandSet && erp != keptNVRAM.Get(NVRAMField::ERPTime);
    if (!sleepChanged && !offChanged && !erpChanged) {
        SignalWakeup();
        result = accepted;
        FUNC_TRACE_END();
        return result;
    }

    const auto lastError = [this] {
        return m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_INTERNAL;
    };
    DWORD failure = LLD_ERR_OK;
    const char16_t* failureLine = nullptr;
    bool automaticLock = false;
    if (m_ulStatus == PYRLLD_STATUS_OPEN) {
        const DWORD timeout = kTimerLockTimeout;
        failure = LockScanner(&timeout, sizeof timeout);
        automaticLock = failure == LLD_ERR_OK;
        if (failure != LLD_ERR_OK) failureLine = u"SetScannerCurrentString failed because LockScanner failed with %d";
    }
    bool sleepSent = false;
    bool offSent = false;
    if (sleepChanged) {
        if (failure == LLD_ERR_OK) {
            sleepSent = SendPowerSavingTime(sleep);
            if (!sleepSent) failure = lastError();
        }
        if (failure != LLD_ERR_OK)
            failureLine = u"SetScannerCurrentString failed because SendPowerSavingTime failed with %d";
    }
    if (failure == LLD_ERR_OK && offChanged) {
        offSent = SendPowerOffTime(off);
        if (!offSent) {
            failure = lastError();
            failureLine = u"SetScannerCurrentString failed because SendPowerOffTime failed with %d";
        }
    }
    if (failure == LLD_ERR_OK && erpChanged && !SendERPTime(erp)) {
        failure = lastError();
        failureLine = u"SetScannerCurrentString failed because SendERPTime failed with %d";
    }
    if (failure != LLD_ERR_OK) {
        LOG_ERROR_MSG(failureLine, static_cast<int>(failure));
        // A timer the scanner took before a later one was refused goes back
        // to the kept value, so that the scanner holds what the restored
        // copy says.
        if (sleepSent && !SendPowerSavingTime(keptNVRAM.Get(NVRAMField::PowerSavingTime))) {
            LOG_ERROR_MSG(u"SetScannerCurrentString failed to send the previous sleep time back with %d",
                          static_cast<int>(lastError()));
        }
        if (offSent && !SendPowerOffTime(keptNVRAM.Get(NVRAMField::PowerOffTime))) {
            LOG_ERROR_MSG(u"SetScannerCurrentString failed to send the previous power-off time back with %d",
                          static_cast<int>(lastError()));
        }
        // The previous document first (it writes its own timers into the
        // copy), then the kept copy itself.
        if (!keptCurrent.empty()) {
            const DWORD restored = m_pSettings->SetCurrent(keptCurrent.c_str());
            if (restored != LLD_ERR_OK && restored != LLD_ERR_VALUE_ADJUSTED) {
                LOG_ERROR_MSG(u"SetScannerCurrentString failed to restore the previous settings with %d",
                              static_cast<int>(restored));
            }
        }
        m_pSettings->SetNVRAMData(keptNVRAM);
    }
    if (automaticLock) UnlockScanner();
    SignalWakeup();
    result = failure != LLD_ERR_OK ? failure : accepted;
    FUNC_TRACE_END();
    return result;
}
