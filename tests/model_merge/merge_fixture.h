#pragma once

// The scanner-data merge tests: a J82 settings object and a way to turn the
// installation's image-processing switches off.
#include <filesystem>
#include <fstream>

#include "platform/files/windows_path.h"
#include "tests/common/j82_model/j82_settings_harness.h"

namespace mergetest {

using namespace j82test;

inline constexpr char16_t kHWProps[] = u"C:\\Program Files (x86)\\Lumexa\\J82\\HWProps.ini";

// Writes HWProps.ini (UTF-16 with its byte-order mark) into the model folder.
inline void WriteHWProps(const std::u16string& text)
{
    const std::filesystem::path file = platform::HostPathOf(kHWProps);
    std::filesystem::create_directories(file.parent_path());
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    std::ofstream(file, std::ios::binary) << bytes;
}

// The names of the element children of the first node the path selects.
inline std::vector<std::u16string> ChildNames(MSXML6StoreBSTR& store, const std::u16string& path)
{
    SavedStorePosition position(store);
    std::vector<std::u16string> names;
    if (!store.SetContext(path.c_str())) return names;
    for (bool more = store.MoveToFirstChild(); more; more = store.MoveToNextSibling()) {
        std::u16string name;
        if (ReadNodeName(store, name)) names.push_back(name);
    }
    return names;
}

inline std::u16string StringAt(MSXML6StoreBSTR& store, const std::u16string& path)
{
    SavedStorePosition position(store);
    std::u16string text;
    if (!store.SetContext(u"/*") || !ReadString(store, path.c_str(), text)) return u"<none>";
    return text;
}

class Merge : public testing::Test {
protected:
    MSXML6StoreBSTR& Doc() { return m_settings.Supported(); }
    std::u16string Hardware(const std::u16string& element) { return StringAt(Doc(), u"//HardwareSettings/" + element); }

    RecordedSettingsLog m_log;
    J82Settings m_settings;
};

}  // namespace mergetest
