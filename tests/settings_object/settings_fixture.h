#pragma once

// What the settings-object tests share: the scanner blocks a driver object
// would read, a J82 settings object set up as the driver object sets it up,
// a recording log for its feature name, and the current-settings text as a
// store to query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/common/xml_resources.h"
#include "driver/settings/j82_scanner_settings.h"
#include "driver/settings/store_text.h"
#include "driver/settings/supported_settings_resource.h"
#include "tests/common/j82_model/j82_profile.h"
#include "tests/common/recording_log.h"

namespace settingstest {

inline constexpr char16_t kJ82Feature[] = u"CJ82ScannerSettings LLD settings";

// Identity and NVRAM blocks of a connected J82 (tests/common/j82_model/j82_profile.h);
// the qualifier, the firmware's last letter and the born day tell cases
// apart.
inline EngineInquiryData ScannerInquiry(BYTE qualifier = 6, BYTE firmwareLetter = 'A')
{
    EngineInquiryData inquiry = j82test::J82Inquiry();
    inquiry.Set(InquiryField::ProductQualifier, qualifier);
    auto revision = inquiry.Mutable(InquiryField::ProductReversion);
    revision[0] = '1';
    revision[1] = '.';
    revision[2] = '0';
    revision[3] = firmwareLetter;
    return inquiry;
}

inline EngineNVRAMData ScannerNVRAM(WORD bornDay = 28)
{
    EngineNVRAMData nvram = j82test::J82NVRAM();
    nvram.Set(NVRAMField::BornDay, bornDay);
    return nvram;
}

// A J82 settings object with the test's view of its protected parts: the
// supported store, the body of UpdateCurrent with a working copy of the
// test's choosing, and a conversion that can be made to fail.
class TestSettings : public CJ82ScannerSettings {
public:
    TestSettings()
    {
        // As the driver object's constructor sets them.
        SetProductName(u"Stravo J82 Scanner");
        SetVendorName(u"Stravo Incorporated");
        SetModelName(u"J82");
        SetProductID(0x0082);
        SetVendorID(0x1F3A);
        SetOverScanMargin(500);
        SetTruncationLengths(200, 200);
        SetVendorSpecificLength(29);
        SetHalftoneNumber(127);
    }

    bool InitWith(const EngineInquiryData& inquiry = ScannerInquiry(), const EngineNVRAMData& nvram = ScannerNVRAM())
    {
        return Init(inquiry, nvram, u"2.0.0.1", u"1.0.0.1", nullptr);
    }

    bool ConvertXmlToSettings(const WCHAR* strCurrentSettings) override
    {
        ++conversions;
        if (failConversion) return false;
        // Documents without scan sources to convert (the DisableButtons
        // cases) are taken as they are.
        if (!convertWindows) return true;
        return CJ82ScannerSettings::ConvertXmlToSettings(strCurrentSettings);
    }

    MSXML6StoreBSTR& Supported() { return m_Supported; }
    bool UpdateCurrentWith(MSXML6StoreBSTR& workingCopy)
    {
        return CPYRScannerSettingsBase::UpdateCurrentWith(workingCopy);
    }

    bool failConversion = false;
    bool convertWindows = true;
    int conversions = 0;
};

// A COM string that frees itself.
class OwnedText {
public:
    explicit OwnedText(BSTR text) : m_text(text) {}
    ~OwnedText() { SysFreeString(m_text); }
    bool IsNull() const { return m_text == nullptr; }
    std::u16string Text() const { return TextOf(m_text); }

    OwnedText(const OwnedText&) = delete;
    OwnedText& operator=(const OwnedText&) = delete;

private:
    BSTR m_text;
};

// A document parsed into the driver's store, for queries.
class Document {
public:
    explicit Document(const std::u16string& xml) { parsed = store.ParseXML(xml.c_str()); }

    int Count(const std::u16string& xpath) { return CountMatches(store, xpath.c_str()); }
    std::u16string String(const std::u16string& xpath)
    {
        std::u16string text;
        if (!store.SetContext(u"/*") || !ReadString(store, xpath.c_str(), text)) return u"<none>";
        return text;
    }
    // The names of the element children of the first node the path selects.
    std::vector<std::u16string> ChildNames(const std::u16string& xpath)
    {
        std::vector<std::u16string> names;
        if (!store.SetContext(xpath.c_str())) return names;
        for (bool more = store.MoveToFirstChild(); more; more = store.MoveToNextSibling()) {
            std::u16string name;
            if (ReadNodeName(store, name)) names.push_back(name);
        }
        return names;
    }
    std::u16string Xml()
    {
        std::u16string xml;
        ReadDocumentXml(store, xml);
        return xml;
    }

    MSXML6StoreBSTR store;
    bool parsed = false;
};

// Records the J82 settings object's log lines, at every level.
class SettingsTest : public testing::Test {
protected:
    SettingsTest() { j82test::RecordingLog::SetLevel(kJ82Feature, LOG_ERROR | LOG_WARNING | LOG_INFO); }
    ~SettingsTest() override
    {
        j82test::RecordingLog::SetLevel(kJ82Feature, 0);
        SetSupportedSettingsResource(IDR_XML_SUPPORTED_SETTINGS);
    }

    std::vector<std::u16string> Logged(LogEntryClass level) const
    {
        std::vector<std::u16string> out;
        for (const auto& e : m_log->Entries()) {
            if (e.level == level && e.category == kJ82Feature) out.push_back(e.text);
        }
        return out;
    }
    bool LoggedError(const std::u16string& text) const
    {
        for (const auto& e : Logged(LOG_ERROR)) {
            if (e == text) return true;
        }
        return false;
    }
    bool LoggedErrorStartingWith(const std::u16string& prefix) const
    {
        for (const auto& e : Logged(LOG_ERROR)) {
            if (e.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

    mutable j82test::InstalledRecordingLog m_log;
};

}  // namespace settingstest
