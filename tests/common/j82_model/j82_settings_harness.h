#pragma once

// A J82 settings object set up as the driver object sets it up, with the
// J82 profile's blocks, and small edits of its supported document: the
// settings tests change the supported document, derive the current settings
// again (UpdateCurrent) and look at the parameter sets.
//
// Header only: for the test programs that link the driver's code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/settings/j82_scanner_settings.h"
#include "driver/settings/store_text.h"
#include "tests/common/j82_model/j82_profile.h"
#include "tests/common/recording_log.h"

namespace j82test {

inline constexpr char16_t kJ82SettingsFeature[] = u"CJ82ScannerSettings LLD settings";

// The resource's front colour stream and its neighbours.
inline constexpr char16_t kADFSource[] = u"//Item[@Name=\"DocumentSource\"][@ID=\"ADF\"]";
inline constexpr char16_t kFrontImage[] = u"//Item[@Name=\"ImageSource\"][@ID=\"Front1\"]";
inline constexpr char16_t kColor1[] = u"//Item[@Name=\"Stream\"][@ID=\"Color1\"]";
inline constexpr char16_t kColor2[] = u"//Item[@Name=\"Stream\"][@ID=\"Color2\"]";

class J82Settings : public CJ82ScannerSettings {
public:
    J82Settings() { SetModelValues(); }

    // Init with the blocks, then the J82 driver's line alignments.
    bool InitWith(const EngineInquiryData& inquiry = J82Inquiry(), const EngineNVRAMData& nvram = J82NVRAM())
    {
        static constexpr DWORD kAlignments[4] = {16, 16, 8, 8};
        SetLineAlignments(kAlignments);
        return Init(inquiry, nvram, u"2.0.0.1", u"1.0.0.1", nullptr);
    }

    MSXML6StoreBSTR& Supported() { return m_Supported; }
};

// The text of a COM string handed out, which is freed.
inline std::u16string TakeText(BSTR text)
{
    std::u16string value = TextOf(text);
    SysFreeString(text);
    return value;
}

// Parses the XML fragment and appends it as the last child of the first node
// the path selects.
inline bool AppendXml(MSXML6StoreBSTR& store, const std::u16string& parentPath, const std::u16string& xml)
{
    MSXML6StoreBSTR fragment;
    if (!fragment.ParseXML(xml.c_str()) || !fragment.SetContext(u"/*")) return false;
    SavedStorePosition position(store);
    return store.SetContext(parentPath.c_str()) && store.AppendStore(&fragment);
}

// An element with an Enum whose one value is current.
inline std::u16string EnumXml(const std::u16string& name, const std::u16string& value)
{
    return u"<" + name + u"><Enum><Value IsCurrent=\"true\" IsDefault=\"true\">" + value + u"</Value></Enum></" + name +
           u">";
}

// An element with a Range value.
inline std::u16string RangeXml(const std::u16string& name, const std::u16string& value)
{
    return u"<" + name + u"><Range><Value>" + value + u"</Value></Range></" + name + u">";
}

// Makes `value` the current one of the Enum under the element (the first
// the path selects), adding the value when the Enum lacks it.
inline bool SetCurrentValue(MSXML6StoreBSTR& store, const std::u16string& elementPath, const std::u16string& value)
{
    SavedStorePosition position(store);
    while (store.SetContext((elementPath + u"/Enum/Value[@IsCurrent]").c_str())) {
        if (!store.RemoveAttribute(u"IsCurrent")) return false;
    }
    const std::u16string wanted = elementPath + u"/Enum/Value[.=\"" + value + u"\"]";
    if (!store.SetContext(wanted.c_str())) {
        if (!AppendXml(store, elementPath + u"/Enum", u"<Value>" + value + u"</Value>")) return false;
        if (!store.SetContext(wanted.c_str())) return false;
    }
    return store.SetAttribute(u"IsCurrent", u"true");
}

// Sets the text of the first node the path selects.
inline bool SetText(MSXML6StoreBSTR& store, const std::u16string& path, const std::u16string& text)
{
    SavedStorePosition position(store);
    return store.SetContext(path.c_str()) && store.SetText(text.c_str());
}

inline bool DeleteFirst(MSXML6StoreBSTR& store, const std::u16string& path)
{
    SavedStorePosition position(store);
    return store.SetContext(path.c_str()) && store.DeleteNode();
}

inline bool SetAttributeOf(MSXML6StoreBSTR& store, const std::u16string& path, const WCHAR* name,
                           const std::u16string& value)
{
    SavedStorePosition position(store);
    return store.SetContext(path.c_str()) && store.SetAttribute(name, value.c_str());
}

// Records the J82 settings object's log lines at every level.
class RecordedSettingsLog {
public:
    RecordedSettingsLog() { RecordingLog::SetLevel(kJ82SettingsFeature, LOG_ERROR | LOG_WARNING | LOG_INFO); }
    ~RecordedSettingsLog() { RecordingLog::SetLevel(kJ82SettingsFeature, 0); }

    std::vector<std::u16string> Lines(LogEntryClass level) const
    {
        std::vector<std::u16string> out;
        for (const auto& e : m_log->Entries()) {
            if (e.level == level && e.category == kJ82SettingsFeature) out.push_back(e.text);
        }
        return out;
    }
    bool HasError(const std::u16string& text) const
    {
        for (const auto& line : Lines(LOG_ERROR)) {
            if (line == text) return true;
        }
        return false;
    }

    RecordedSettingsLog(const RecordedSettingsLog&) = delete;
    RecordedSettingsLog& operator=(const RecordedSettingsLog&) = delete;

private:
    mutable InstalledRecordingLog m_log;
};

}  // namespace j82test
