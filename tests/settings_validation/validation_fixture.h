#pragma once

// The validation tests: a J82 settings object set up as an open sets it up
// on a North American system (the power-off timer may be switched off), a
// client document built from its supported or current settings, and the
// state that a failed call must leave untouched.
#include <gtest/gtest.h>

#include <string>

#include "driver/api/lld_result_codes.h"
#include "driver/common/power_timeout_limits.h"
#include "platform/base/locale_info.h"
#include "tests/common/j82_model/j82_settings_harness.h"

namespace validationtest {

using namespace j82test;

// The front colour stream and its settings.
inline const std::u16string kColor1Stream = u"//Item[@Name=\"Stream\"][@ID=\"Color1\"]";
inline const std::u16string kColor1Frame = kColor1Stream + u"/Frame";
inline const std::u16string kColor1Resolutions = kColor1Stream + u"/Resolutions/Enum";
inline const std::u16string kColor1Gamma =
    kColor1Stream + u"/ImageQuality/GammaCorrection[@DependsOnValue=\"Main\"]/Range/Value";
inline const std::u16string kColor1Brightness =
    kColor1Stream + u"/ImageQuality/Brightness[@DependsOnValue=\"Main\"]/Range/Value";
inline const std::u16string kColor1Matrix = kColor1Stream + u"/ImageQuality/Matrix/TwelveBitMatrix";

inline std::u16string FormatNumber(long value)
{
    const std::string digits = std::to_string(value);
    return std::u16string(digits.begin(), digits.end());
}

// What SetCurrent may change: the documents, and the timeouts of the NVRAM
// copy.
struct SettingsState {
    std::u16string supported;
    std::u16string current;
    EngineNVRAMData nvram;

    bool operator==(const SettingsState& other) const
    {
        return supported == other.supported && current == other.current && nvram.bytes == other.nvram.bytes;
    }
};

class ValidationTest : public testing::Test {
protected:
    void SetUp() override
    {
        platform::SetSystemGeoId(244);
        ResetPowerTimeoutLimits();
        LoadPowerTimeoutLimitsFor(u"J82");
        ASSERT_TRUE(m_settings.InitWith());
    }
    void TearDown() override { ResetPowerTimeoutLimits(); }

    SettingsState State()
    {
        return {TakeText(m_settings.GetSupported()), TakeText(m_settings.GetCurrent()), m_settings.NVRAMData()};
    }

    // A client document: the current (or supported) settings, to be edited.
    MSXML6StoreBSTR& ClientFromCurrent()
    {
        EXPECT_TRUE(m_client.ParseXML(TakeText(m_settings.GetCurrent()).c_str()));
        return m_client;
    }
    MSXML6StoreBSTR& ClientFromSupported()
    {
        EXPECT_TRUE(m_client.ParseXML(TakeText(m_settings.GetSupported()).c_str()));
        return m_client;
    }
    DWORD SendClient()
    {
        std::u16string xml;
        EXPECT_TRUE(ReadDocumentXml(m_client, xml));
        return m_settings.SetCurrent(xml.c_str());
    }

    // The text of the first node the path selects in the supported document.
    std::u16string SupportedText(const std::u16string& path)
    {
        std::u16string text;
        MSXML6StoreBSTR& supported = m_settings.Supported();
        SavedStorePosition position(supported);
        if (supported.SetContext(u"/*")) ReadString(supported, path.c_str(), text);
        return text;
    }
    // The same in the current settings.
    std::u16string CurrentText(const std::u16string& path)
    {
        MSXML6StoreBSTR current;
        std::u16string text;
        if (current.ParseXML(TakeText(m_settings.GetCurrent()).c_str()) && current.SetContext(u"/*")) {
            ReadString(current, path.c_str(), text);
        }
        return text;
    }

    RecordedSettingsLog m_log;
    J82Settings m_settings;
    MSXML6StoreBSTR m_client;
};

}  // namespace validationtest
