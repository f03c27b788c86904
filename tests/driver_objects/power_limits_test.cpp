/*
 * Checks the limits of the sleep and power-off timers as they follow from the model name, the
 * system's region and the registry. The limits and the geographic id are shared state, so the
 * fixture sets both back around each test. A test first sets the region or writes registry values,
 * then loads the limits for a model, and last compares a copy of them. The power-off switch needs
 * no load: it is asked again after each registry write.
 */
#include <gtest/gtest.h>

#include "driver/common/power_timeout_limits.h"
#include "platform/registry/registry.h"

namespace {

void SetDword(const WCHAR* path, REGSAM view, const WCHAR* name, DWORD value)
{
    HKEY key = nullptr;
    // On failure ASSERT_EQ leaves only this helper; the calling test goes on without the value.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

void CreateKey(const WCHAR* path)
{
    HKEY key = nullptr;
    RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &key, nullptr);
    RegCloseKey(key);
}

class PowerLimits : public testing::Test {
protected:
    void SetUp() override
    {
        ResetPowerTimeoutLimits();
        platform::SetSystemGeoId(244);
    }
    void TearDown() override
    {
        ResetPowerTimeoutLimits();
        platform::SetSystemGeoId(244);
    }
};

TEST_F(PowerLimits, TheModelDocumentGivesSleepAndOffButNoERP)
{
    EXPECT_EQ(LoadPowerTimeoutLimitsFor(u"J82"), kPowerOffLimitsLoaded | kSleepLimitsLoaded);
    const PowerTimeoutLimits l = CurrentPowerTimeoutLimits();
    EXPECT_EQ(l.sleepMinimum, 1);
    EXPECT_EQ(l.sleepMaximum, 120);
    EXPECT_EQ(l.sleepDefault, 15);
    EXPECT_EQ(l.offMinimum, 0);
    EXPECT_EQ(l.offDefault, 0);
    EXPECT_EQ(l.offMaximum, 4320);
    // The ERP bit is not in the result above, yet the ERP maximum still reads 4320.
    EXPECT_EQ(l.erpMaximum, 4320);
}

TEST_F(PowerLimits, OutsideNorthAmericaThePowerOffTimerCannotBeSwitchedOff)
{
    platform::SetSystemGeoId(94);
    LoadPowerTimeoutLimitsFor(u"J82");
    const PowerTimeoutLimits l = CurrentPowerTimeoutLimits();
    EXPECT_EQ(l.offMinimum, 15);
    EXPECT_EQ(l.offDefault, 240);
}

TEST_F(PowerLimits, RegistryOverrideOfTheSleepRange)
{
    // Both helpers open this path in the 32-bit view, which Windows keeps under
    // Software\WOW6432Node; that is why the delete in the loop names that node.
    const WCHAR* key = u"Software\\Lumexa\\J82\\SleepTime";
    struct Row {
        int minimum;  // -1: value missing
        int maximum;
        WORD wantMinimum;
        WORD wantMaximum;
        WORD wantDefault;
    } rows[] = {
        {5, 60, 5, 60, 15},    // applied
        {30, 20, 1, 120, 15},  // maximum below minimum: ignored
        {0, -1, 1, 120, 15},   // no maximum: ignored, not [0, 0]
        {20, 60, 20, 60, 20},  // the default is drawn into the range
        {-1, 60, 1, 120, 15},  // no minimum: ignored
    };
    for (const auto& r : rows) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\WOW6432Node\\Lumexa");
        CreateKey(key);
        // A minimum of 0 is written as a real value, so in the row {0, -1} only the maximum is
        // missing.
        if (r.minimum >= 0) SetDword(key, KEY_WOW64_32KEY, u"Min", static_cast<DWORD>(r.minimum));
        if (r.maximum >= 0) SetDword(key, KEY_WOW64_32KEY, u"Max", static_cast<DWORD>(r.maximum));
        // Without this reset, a range accepted in one row could still stand in the next, which may
        // expect 1 to 120 again.
        ResetPowerTimeoutLimits();
        LoadPowerTimeoutLimitsFor(u"J82");
        const PowerTimeoutLimits l = CurrentPowerTimeoutLimits();
        EXPECT_EQ(l.sleepMinimum, r.wantMinimum) << r.minimum << "/" << r.maximum;
        EXPECT_EQ(l.sleepMaximum, r.wantMaximum) << r.minimum << "/" << r.maximum;
        EXPECT_EQ(l.sleepDefault, r.wantDefault) << r.minimum << "/" << r.maximum;
    }
    // A missing key and another model's key change nothing.
    ResetPowerTimeoutLimits();
    LoadPowerTimeoutLimitsFor(u"J99");
    EXPECT_EQ(CurrentPowerTimeoutLimits().sleepMaximum, 120);
}

TEST_F(PowerLimits, DisablePowerOffIsReadInTheNativeView)
{
    EXPECT_FALSE(IsPowerOffDisabled());
    SetDword(u"Software\\Lumexa", KEY_WOW64_32KEY, u"DisablePowerOff", 1);
    EXPECT_FALSE(IsPowerOffDisabled());
    // The 1 in the 32-bit view stays in place from here on, so the result has to follow the 64-bit
    // value alone.
    SetDword(u"Software\\Lumexa", KEY_WOW64_64KEY, u"DisablePowerOff", 0);
    EXPECT_FALSE(IsPowerOffDisabled());
    SetDword(u"Software\\Lumexa", KEY_WOW64_64KEY, u"DisablePowerOff", 1);
    EXPECT_TRUE(IsPowerOffDisabled());
}

}  // namespace
