/*
 * Adapts the engine's settings handling to one scanner model by wrapping the base class.
 * ApplyNvData edits m_Supported first and only then hands over to the base, while
 * ConvertXmlToSettingsForSource works the other way round and adjusts what the base has produced.
 * GetCurrent makes its changes in a parsed copy of the document, so m_Supported keeps its own
 * stream marks.
 */
#include "driver/settings/j82_scanner_settings.h"

#include "driver/common/j82_model.h"
#include "driver/settings/j82_window_rules.h"
#include "driver/settings/settings_number_text.h"
#include "driver/settings/store_text.h"
#include "driver/settings/xpath_literal.h"
#include "support/utilities/format_utils.h"

namespace {

constexpr BYTE kDoubleFeedButtons = 0x80;  // identity AbilityEx8
constexpr char16_t kUltrasonicAction[] = u"//Item[@ID=\"Ultrasonic\"]/Action/Enum/Value";

std::u16string OrEmpty(const WCHAR* text) { return text != nullptr ? std::u16string(text) : std::u16string(); }

}  // namespace

CJ82ScannerSettings::CJ82ScannerSettings() = default;

CJ82ScannerSettings::~CJ82ScannerSettings() = default;

void CJ82ScannerSettings::SetModelValues()
{
    SetProductName(u"Stravo J82 Scanner");
    SetVendorName(u"Stravo Incorporated");
    SetModelName(u"J82");
    SetProductID(kJ82UsbProductId);
    SetVendorID(kJ82UsbVendorId);
    SetOverScanMargin(500);
    SetTruncationLengths(200, 200);
    SetVendorSpecificLength(29);
    SetHalftoneNumber(127);
}

bool CJ82ScannerSettings::ApplyNvData()
{
    if ((m_EngineInq.Get(InquiryField::AbilityEx8) & kDoubleFeedButtons) == 0) {
        SavedStorePosition position(m_Supported);
        for (const char16_t* button : {u"//Item[@ID=\"Button7\"]", u"//Item[@ID=\"Button8\"]"}) {
            // The button is looked up afresh after each deletion until none is left. The break
            // matters: a node that cannot be deleted would be found again forever.
            while (m_Supported.SetContext(button)) {
                if (!m_Supported.DeleteNode()) break;
            }
        }
        if (m_Supported.SetContext((std::u16string(kUltrasonicAction) + u"[.=\"Stop\"]").c_str())) {
            m_Supported.SetAttribute(u"IsCurrent", u"true");
            m_Supported.SetAttribute(u"IsDefault", u"true");
        }
        // Both attributes are removed instead of being set to "false", because CheckEnum takes the
        // first value that carries IsDefault at all, whatever its text.
        if (m_Supported.SetContext((std::u16string(kUltrasonicAction) + u"[.=\"StopAndContinue\"]").c_str())) {
            m_Supported.RemoveAttribute(u"IsCurrent");
            m_Supported.RemoveAttribute(u"IsDefault");
        }
    }
    return CScannerSettings_Engine::ApplyNvData();
}

BSTR CJ82ScannerSettings::GetCurrent(const WCHAR* strDocumentSourceID, const WCHAR* strImageSourceType,
                                     MSXML6StoreBSTR& metadata)
{
    // A null argument becomes an empty string before it is quoted, so the path can be built in
    // either case.
    const std::u16string imageSource =
        u"//Item[@Name='DocumentSource'][@ID=" + XPathLiteral(OrEmpty(strDocumentSourceID)) +
        u"]/.//Item[@Name='ImageSource'][@Type=" + XPathLiteral(OrEmpty(strImageSourceType)) + u"]";
    const std::u16string mono = imageSource + u"/.//Item[@Name='Stream'][@IsSet='true'][@Type='Mono']";
    const std::u16string gray = imageSource + u"/.//Item[@Name='Stream'][@Type='Gray']";
    if (CountMatches(m_Supported, mono.c_str()) == 0) return GetCurrent();

    std::u16string xml;
    MSXML6StoreBSTR copy;
    if (!ReadDocumentXml(m_Supported, xml) || !copy.ParseXML(xml.c_str()) || !copy.SetContext(mono.c_str()))
        return GetCurrent();
    // The path is relative to the Mono stream, so the threshold has to be read before the position
    // moves to the Gray stream.
    std::u16string thresholdText;
    if (!ReadString(copy, u".//ImageQuality/Threshold/Range/Value", thresholdText)) return GetCurrent();
    const LONG threshold = ReadDecimalInteger(thresholdText);
    copy.SetAttribute(u"IsSet", u"false");
    // This path starts at the root again, so it does not matter that the copy still stands on the
    // Mono stream.
    if (!copy.SetContext(gray.c_str())) return GetCurrent();
    copy.SetAttribute(u"IsSet", u"true");

    // The metadata is touched only after both stream marks have been changed; the returns above
    // leave it as it came in.
    if (metadata.AddElement(u"ConvertToBWThreshold")) metadata.SetText(FormatString(u"%d", int{threshold}).c_str());
    metadata.SeekRootNode();
    BSTR text = nullptr;
    if (!copy.GetXML(text)) return GetCurrent();
    return text;
}

bool CJ82ScannerSettings::ConvertXmlToSettingsForSource(MSXML6StoreBSTR& current, WindowDescriptor& window,
                                                        GammaTables& gamma, ColourMatrix& matrix, LONG& firstTruncation,
                                                        LONG& secondTruncation)
{
    // The window rules read fields such as ImageComp, XRes and the line count, so the base has to
    // fill the window first.
    if (!CScannerSettings_Engine::ConvertXmlToSettingsForSource(current, window, gamma, matrix, firstTruncation,
                                                                secondTruncation))
        return false;
    ApplyJ82WindowRules(window, firstTruncation, secondTruncation, m_EngineInq, m_dwLineAlignment,
                        m_byJPEGQualityCeiling);
    return true;
}
