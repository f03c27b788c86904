#pragma once

// A logging class standing in for the settings object, a recording back end
// that sees its error messages and traces, and the gamma and matrix texts
// the tests build on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/logging/log_client.h"
#include "tests/common/recording_log.h"

namespace gammatest {

inline constexpr char16_t kFeature[] = u"CScannerSettings_Engine LLD settings";

class SettingsLogger {
    J82_LOG_CLIENT_METHODS(kFeature)
public:
    virtual ~SettingsLogger() = default;
};

// Records the settings class's error messages and traces.
class LoggedSettings : public testing::Test {
protected:
    LoggedSettings() { j82test::RecordingLog::SetLevel(kFeature, LOG_ERROR | LOG_INFO); }
    ~LoggedSettings() override { j82test::RecordingLog::SetLevel(kFeature, 0); }

    // Error messages in the order they were logged.
    std::vector<std::u16string> Errors() const
    {
        std::vector<std::u16string> out;
        for (const auto& e : m_log->Entries()) {
            if (e.level == LOG_ERROR && e.category == kFeature) out.push_back(e.text);
        }
        return out;
    }
    bool Traced(const std::u16string& text) const { return m_log->Contains(text); }

    mutable j82test::InstalledRecordingLog m_log;
    SettingsLogger m_settings;
};

// Items value(i) for i = 0 ... count-1, "0x" and two upper-case digits,
// joined by the separator; line breaks after every sixteenth item when
// lineBreak is given (as the supported-settings document writes them).
template <class Value>
std::u16string GammaText(int count, Value value, const std::u16string& separator = u" ",
                         const std::u16string& lineBreak = u"")
{
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += (!lineBreak.empty() && i % 16 == 0) ? lineBreak : separator;
        const unsigned v = static_cast<unsigned>(value(i)) & 0xFF;
        text += u"0x";
        text += kHex[v >> 4];
        text += kHex[v & 0xF];
    }
    return text;
}

inline std::u16string IdentityGammaText()
{
    return GammaText(
        256, [](int i) { return i; }, u" ", u"\r\n");
}

inline const std::u16string kIdentityMatrixText = u"0x400 0x000 0x000 0x000 0x400 0x000 0x000 0x000 0x400";

}  // namespace gammatest
