/*
 * Keeps the supported-settings document and derives the current-settings text from it. A reset
 * parses the resource text, applies the disabled buttons, notes the source types, lets the engine
 * merge its scanner data and only then derives the current text, which therefore reflects all of
 * these. Deriving works on a separate copy and swaps the held text as its last step.
 */
#include "driver/settings/pyr_scanner_settings_base.h"

#include "driver/common/xml_resources.h"
#include "driver/settings/disable_buttons.h"
#include "driver/settings/store_text.h"
#include "driver/settings/supported_settings_resource.h"

CPYRScannerSettingsBase::CPYRScannerSettingsBase() = default;

// SysFreeString ignores null, so an object that never derived a current text needs no test here.
CPYRScannerSettingsBase::~CPYRScannerSettingsBase() { SysFreeString(m_strCurrentSettings); }

bool CPYRScannerSettingsBase::SetNetworkData(MSXML6StoreBSTR&) { return false; }

bool CPYRScannerSettingsBase::IsTwoByteGamma() { return false; }

bool CPYRScannerSettingsBase::Reset()
{
    bool result = false;
    FUNC_TRACE(u"Reset");
    FUNC_TRACE_INPUT(SetReturnBool, &result);
    BSTR strXML = nullptr;
    if (!GetXMLfromResources(DriverModuleHandle(), &strXML, SupportedSettingsResource())) {
        LOG_ERROR_MSG(u"Reset failed because CPYRBaseLLD::GetXMLfromResources(IDR_XML_SUPPORTED_SETTINGS) failed");
    } else {
        result = ResetFrom(strXML);
        SysFreeString(strXML);
    }
    FUNC_TRACE_END();
    return result;
}

bool CPYRScannerSettingsBase::ResetFrom(const WCHAR* strXML)
{
    // The reset works on the supported document itself, not on a copy: a later step that fails
    // does not put the earlier document back.
    m_Supported.Close();
    m_Supported.Initialize();
    m_bTwoSourceTypes = false;
    if (!m_Supported.ParseXML(strXML)) {
        LOG_ERROR_MSG(u"Reset failed because cannot parse IDR_XML_SUPPORTED_SETTINGS - %s", strXML);
        return false;
    }
    ApplyDisableButtons(m_Supported, ReadDisableButtons(m_strModelName));
    if (!ReadSourceTypes(strXML)) return false;
    if (!ApplyNvData()) {
        LOG_ERROR_MSG(u"Reset failed because ApplyNvData() failed");
        return false;
    }
    if (!UpdateCurrent()) {
        LOG_ERROR_MSG(u"Reset failed because UpdateCurrent() failed");
        return false;
    }
    return true;
}

// The classes of the first two sources are added. ADF plus Flatbed gives 1 + 2 = 3, two ADFs give
// 2 and two flatbeds 4, so 3 can only mean one of each.
bool CPYRScannerSettingsBase::ReadSourceTypes(const WCHAR* strXML)
{
    // 1 a sheet feeder, 2 a flatbed or transparency unit, 0 anything else.
    auto classOf = [](const std::u16string& type) {
        if (type == u"ADF") return 1;
        if (type == u"Flatbed" || type == u"Transparency") return 2;
        return 0;
    };
    std::u16string type;
    bool readable = m_Supported.SetContext(u"//Item[@Name=\"DocumentSource\"]") &&
                    ReadAttribute(m_Supported, u"Type", type);
    int classes = classOf(type);
    // A lone source is valid and leaves the sum below 3; a missing first source or an unreadable
    // Type fails the reset.
    if (readable && m_Supported.MoveToNextMatch()) {
        readable = ReadAttribute(m_Supported, u"Type", type);
        classes += classOf(type);
    }
    if (!readable) {
        LOG_ERROR_MSG(u"Reset failed because cannot parse IDR_XML_SUPPORTED_SETTINGS - %s", strXML);
        return false;
    }
    m_bTwoSourceTypes = classes == 3;
    return true;
}

bool CPYRScannerSettingsBase::UpdateCurrent()
{
    bool result = false;
    FUNC_TRACE(u"UpdateCurrent");
    FUNC_TRACE_INPUT(SetReturnBool, &result);
    MSXML6StoreBSTR workingCopy;
    result = UpdateCurrentWith(workingCopy);
    FUNC_TRACE_END();
    return result;
}

bool CPYRScannerSettingsBase::UpdateCurrentWith(MSXML6StoreBSTR& workingCopy)
{
    if (!IsDeviceInfoValid()) return false;
    std::u16string strXML;
    // Going through the text gives a separate document, so pruning does not touch m_Supported.
    if (!ReadDocumentXml(m_Supported, strXML) || !workingCopy.ParseXML(strXML.c_str())) {
        LOG_ERROR_MSG(u"UpdateCurrent failed because cannot parse strXML");
        return false;
    }
    // A copy that could not be pruned in full is never made current.
    if (!PruneToCurrent(workingCopy)) return false;

    std::u16string strCurrent;
    BSTR current = nullptr;
    if (!ReadDocumentXml(workingCopy, strCurrent) || (current = NewBSTR(strCurrent)) == nullptr) {
        LOG_ERROR_MSG(u"UpdateCurrent failed because cannot get the current settings text");
        return false;
    }
    // Conversion comes before the swap, so a text the engine rejects is freed here while the old
    // text and its revision stay in force.
    if (!ConvertXmlToSettings(current)) {
        LOG_ERROR_MSG(u"UpdateCurrent failed because ConvertXmlToSettings failed");
        SysFreeString(current);
        return false;
    }
    // Nothing can fail from here on, so text and revision change together.
    SysFreeString(m_strCurrentSettings);
    m_strCurrentSettings = current;
    ++m_dwCurrentSettingsRevision;
    return true;
}

BSTR CPYRScannerSettingsBase::GetSupported()
{
    BSTR supported = nullptr;
    FUNC_TRACE(u"GetSupported");
    (void)funcTrace_;
    if (IsDeviceInfoValid()) m_Supported.GetXML(supported);
    FUNC_TRACE_END();
    return supported;
}

BSTR CPYRScannerSettingsBase::GetCurrent()
{
    if (m_strCurrentSettings == nullptr) return nullptr;
    // The length is taken from the BSTR itself, so the copy does not depend on where a zero
    // character stands.
    return SysAllocStringLen(m_strCurrentSettings, SysStringLen(m_strCurrentSettings));
}
