// The tone tables and the extra shaping of VRS scans.
#include <gtest/gtest.h>

#include <vector>

#include "launcher/twain_wrap.h"
#include "platform/registry/registry.h"

namespace {

// Checks the tone tables that turn intensity and contrast into output values, and the extra
// shaping applied to them for VRS scans. CTWAINwrap computes its table from the two settings, with
// 50 as the neutral middle, while CTWAINwrapOver ignores them and writes a fixed curve. The size
// of the buffer decides the form of the entries: one byte each, or two bytes from 64 KiB on. The
// shaping changes a finished table in place, and TuneGammaForVRS does so only when a registry
// switch allows it.
_AKSCANINFO Tones(LONG intensity, LONG contrast)
{
    _AKSCANINFO info{};
    info.Intensity = intensity;
    info.Contrast = contrast;
    return info;
}

void SetTuneGammaSwitch(DWORD value)
{
    HKEY key = nullptr;
    // Creates the key if it is missing. The 64-bit view is named explicitly, so a 32-bit build
    // reaches the same key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Lumexa\\Ankora 4.0\\Global\\TuneGammaForVRS", 0, nullptr,
                              0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, u"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

TEST(ToneTableTest, MiddleIntensityAndContrastGiveTheIdentity)
{
    CTWAINwrap wrap;
    const _AKSCANINFO info = Tones(50, 50);
    BYTE table[256];
    ASSERT_TRUE(wrap.BuildToneTable(0, &info, table, sizeof table));
    for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], i) << i;
}

TEST(ToneTableTest, IntensityBrightensAndContrastSteepensAndBuffersBelow256AreRefused)
{
    CTWAINwrap wrap;
    BYTE brighter[256];
    BYTE steeper[256];
    const _AKSCANINFO bright = Tones(75, 50);
    const _AKSCANINFO steep = Tones(50, 80);
    ASSERT_TRUE(wrap.BuildToneTable(1, &bright, brighter, sizeof brighter));
    ASSERT_TRUE(wrap.BuildToneTable(2, &steep, steeper, sizeof steeper));
    EXPECT_GT(brighter[100], 100);
    EXPECT_EQ(brighter[255], 255);
    // Contrast turns the curve around 128: that entry stays, 64 gets darker and 192 brighter.
    EXPECT_EQ(steeper[128], 128);
    EXPECT_LT(steeper[64], 64);
    EXPECT_GT(steeper[192], 192);
    // One byte short of 256 entries is refused.
    EXPECT_FALSE(wrap.BuildToneTable(0, &bright, brighter, 255));
}

TEST(ToneTableTest, ASixtyFourKilobyteBufferGetsTwoByteEntriesThatFitIt)
{
    CTWAINwrap wrap;
    const _AKSCANINFO info = Tones(50, 50);
    // Exactly 64 KiB: the table must not run past it (AddressSanitizer
    // watches the heap block's end).
    std::vector<BYTE> buffer(65536, 0xAA);
    ASSERT_TRUE(wrap.BuildToneTable(0, &info, buffer.data(), buffer.size()));
    // Entries are stored low byte first.
    auto entry = [&buffer](size_t i) { return buffer[2 * i] | (buffer[2 * i + 1] << 8); };
    EXPECT_EQ(entry(0), 0);
    EXPECT_EQ(entry(1000), 1000);
    // The last of the 32768 entries that fit. It still maps to itself, so a smaller buffer cuts
    // the table off and does not squeeze the full range into it.
    EXPECT_EQ(entry(32767), 32767);
    // A buffer of 128 KiB holds all 65536 entries.
    std::vector<BYTE> full(131072);
    ASSERT_TRUE(wrap.BuildToneTable(0, &info, full.data(), full.size()));
    // The last entry takes bytes 131070 and 131071, the end of the buffer.
    EXPECT_EQ(full[2 * 65535] | (full[2 * 65535 + 1] << 8), 65535);
}

TEST(ToneTableTest, TheScannersWrapperUsesItsFixedCurve)
{
    CTWAINwrapOver wrap;
    // Settings far from the middle, which the fixed curve must not react to.
    const _AKSCANINFO info = Tones(10, 90);
    BYTE table[256];
    ASSERT_TRUE(wrap.BuildToneTable(3, &info, table, sizeof table));
    EXPECT_EQ(table[0], 0x40);
    EXPECT_EQ(table[5], 0x43);
    EXPECT_EQ(table[86], 0x9D);
    EXPECT_EQ(table[127], 0xBC);
    EXPECT_EQ(table[128], 0xBD);
    // The curve starts at 0x40 and reaches 0xFF at entry 232, so everything from there on is full
    // white.
    EXPECT_EQ(table[231], 0xFE);
    EXPECT_EQ(table[232], 0xFF);
    EXPECT_EQ(table[255], 0xFF);
    EXPECT_FALSE(wrap.BuildToneTable(0, &info, table, 100));
}

// The table that maps each value to itself, so every change made by the shaping shows in a
// comparison.
std::vector<BYTE> Ramp()
{
    std::vector<BYTE> table(256);
    for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(i);
    return table;
}

TEST(VrsToneShapingTest, AppliesOnlyWhenTheSwitchIsOne)
{
    std::vector<BYTE> table = Ramp();
    // Must run before the switch is first written, since SetTuneGammaSwitch creates the key.
    TuneGammaForVRS(table.data(), 80, 50);
    EXPECT_EQ(table, Ramp()) << "no switch";
    // Only the value 1 turns the shaping on; another value that is not zero does not.
    SetTuneGammaSwitch(2);
    TuneGammaForVRS(table.data(), 80, 50);
    EXPECT_EQ(table, Ramp()) << "switch 2";
    SetTuneGammaSwitch(1);
    TuneGammaForVRS(table.data(), 80, 50);
    EXPECT_NE(table, Ramp());
}

TEST(VrsToneShapingTest, MiddleValuesKeepTheTableAndFullValuesDoNotTurnItBlack)
{
    std::vector<BYTE> table = Ramp();
    // Called directly, without the registry switch in between.
    ApplyVrsToneShaping(table.data(), 50, 50);
    EXPECT_EQ(table, Ramp());

    // Shaping works in place, so each case needs a fresh ramp.
    table = Ramp();
    ApplyVrsToneShaping(table.data(), 100, 100);
    EXPECT_GE(table[128], 250) << "full intensity brightens";
    EXPECT_EQ(table[255], 255);
    table = Ramp();
    ApplyVrsToneShaping(table.data(), 100, 50);
    // Starts at 1: entry 0 is left out of what full intensity promises.
    for (int i = 1; i < 256; ++i) ASSERT_GT(table[i], 128) << i;
}

}  // namespace
