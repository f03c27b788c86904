// The settings object's acceptance of new settings from a client.
#include "driver/api/lld_result_codes.h"
#include "driver/settings/new_settings_validation.h"
#include "driver/settings/pyr_scanner_settings_base.h"
#include "driver/settings/store_text.h"

// The work is done in ApplyNewSettings. `result` starts as an internal error and its address goes
// to the trace, so it has to exist before the trace macros run and hold the final code before
// FUNC_TRACE_END.
DWORD CPYRScannerSettingsBase::SetCurrent(const WCHAR* strSettings)
{
    DWORD result = LLD_ERR_INTERNAL;
    FUNC_TRACE(u"SetCurrent");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    result = ApplyNewSettings(strSettings);
    FUNC_TRACE_END();
    return result;
}

// The client's settings are merged into `working`, a second store parsed from the text of
// m_Supported, and this function replaces m_Supported only in CommitWorkingCopy. `strPrevious` is
// kept for the whole call because it is also the text the rollback parses.
DWORD CPYRScannerSettingsBase::ApplyNewSettings(const WCHAR* strSettings)
{
    std::u16string strPrevious;
    MSXML6StoreBSTR working;
    if (!ReadDocumentXml(m_Supported, strPrevious) || !working.ParseXML(strPrevious.c_str())) {
        LOG_ERROR_MSG(u"SetCurrent cannot parse strXML");
        return LLD_ERR_INTERNAL;
    }
    MSXML6StoreBSTR client;
    if (strSettings == nullptr || !client.ParseXML(strSettings)) {
        LOG_ERROR_MSG(u"SetCurrent cannot parse strSettings");
        return LLD_ERR_INVALID_XML;
    }
    // Only the working copy loses the module nodes, so a document that
    // cannot be parsed costs no walk of it.
    RemoveModuleNodes(working);

    NewSettingsValidation validation(*this, working, client, m_Supported, m_bNetwork);
    const DWORD result = validation.Run();
    // An adjusted value still counts as accepted: the commit goes ahead and the caller gets that
    // code back at the end. Any other code leaves here before the commit.
    if (result != LLD_ERR_OK && result != LLD_ERR_VALUE_ADJUSTED) return result;

    std::u16string strWorking;
    if (!ReadDocumentXml(working, strWorking) || !CommitWorkingCopy(strWorking, strPrevious)) return LLD_ERR_INTERNAL;

    // The scanner's timers follow the settings now in force.
    const NewSettingsTimeouts& timeouts = validation.Timeouts();
    // Set only after the commit has succeeded, and only for the timeouts that hold a value.
    if (timeouts.sleep) SetSleepTimeout(*timeouts.sleep);
    if (timeouts.off) SetOffTimeout(*timeouts.off);
    if (timeouts.erp) SetERPTimeout(*timeouts.erp);
    return result;
}

bool CPYRScannerSettingsBase::CommitWorkingCopy(const std::u16string& strWorking, const std::u16string& strPrevious)
{
    auto restorePrevious = [&] {
        m_Supported.Close();
        m_Supported.Initialize();
        m_Supported.ParseXML(strPrevious.c_str());
    };
    m_Supported.Close();
    m_Supported.Initialize();
    if (!m_Supported.ParseXML(strWorking.c_str())) {
        LOG_ERROR_MSG(u"SetCurrent failed to parse new settings - %s", strWorking.c_str());
        restorePrevious();
        return false;
    }
    // Runs when m_Supported already holds the new settings, so a failure here has to put the old
    // document back.
    if (!UpdateCurrent()) {
        LOG_ERROR_MSG(u"SetCurrent failed because UpdateCurrent() failed");
        restorePrevious();
        return false;
    }
    return true;
}
