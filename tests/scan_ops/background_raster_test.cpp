// The background raster of both generations and the second generation's
// check of a covered background.
#include <gtest/gtest.h>

#include "tests/scan_ops/scan_ops_fixture.h"

namespace scanops {
namespace {

using Bytes = std::vector<std::uint8_t>;

class BackgroundRasterTest : public ScanOpsTest {};

// A raster whose samples (every length / 20th byte) are `light` light ones
// first, the rest dark; the bytes between the samples are dark.
Bytes Raster(std::size_t length, std::size_t light)
{
    Bytes raster(length, 10);
    // For 400 bytes the step is 20, so the samples lie at 20, 40 and so on up to 380, which makes
    // 19; byte 0 is not one of them. Below 20 bytes the step is 0, and the loop's first condition
    // keeps it from running forever.
    const std::size_t step = length / 20;
    std::size_t sample = 0;
    for (std::size_t at = step; step != 0 && at < length; at += step) raster[at] = sample++ < light ? 200 : 10;
    return raster;
}

TEST_F(BackgroundRasterTest, CoveredBackgroundIsClearedOnlyWhenMostlyLightOverADarkReference)
{
    Bind(true);
    struct Case {
        const char* name;
        std::size_t length;
        std::size_t lightSamples;
        std::uint8_t referenceLevel;  // the last three reference bytes
        bool check;
        bool cleared;
    };
    // 14 of 19 is 73.7 percent and 13 of 19 is 68.4, so the two rows stand on either side of the
    // 70 percent limit. The means 63 and 64 do the same for the reference.
    const Case cases[] = {
        {"all 19 samples light, dark reference", 400, 19, 30, true, true},
        {"14 of 19 light (more than 70 percent)", 400, 14, 30, true, true},
        {"13 of 19 light", 400, 13, 30, true, false},
        {"light reference", 400, 19, 200, true, false},
        {"reference mean 63", 400, 19, 63, true, true},
        {"reference mean 64", 400, 19, 64, true, false},
        {"check off", 400, 19, 30, false, false},
        {"shorter than 20 bytes", 19, 0, 30, true, false},
        {"one byte", 1, 0, 30, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes raster = Raster(c.length, c.lightSamples);
        // All bytes light over a dark reference, so that the length alone can be what keeps a
        // short raster from being cleared.
        if (c.length < 20) raster.assign(c.length, 200);
        device.Engine().UpdateScanSetup([&](sim::ScanSetupState& s) { s.backgroundRaster = raster; });
        engine.m_bBackgroundCheck = c.check;
        // The three groups differ so that a mean over the wrong bytes shows: with a level of 30
        // the mean of all nine is about 77, which would count as light.
        engine.m_BackgroundReference = {200, 200, 200, 0, 0, 0, c.referenceLevel, c.referenceLevel, c.referenceLevel};
        sim::CommandLog::Instance().Clear();
        // 0x77 is neither a cleared byte nor one of the raster's, so a byte the read leaves
        // unwritten fails the comparison.
        Bytes buffer(c.length, 0x77);

        ASSERT_TRUE(engine.ReadBackgroundRasterNew(buffer.data(), static_cast<DWORD>(buffer.size())));
        EXPECT_EQ(buffer, c.cleared ? Bytes(c.length, 0) : raster);
        const auto seen = Commands();
        // The check works on the bytes already read: it costs no second command, whether it clears
        // them or not.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].block[4], 0x9B);
    }
}

TEST_F(BackgroundRasterTest, ClassicReadIsThePlainRaster)
{
    Bind(false);
    device.Engine().UpdateScanSetup([](sim::ScanSetupState& s) { s.backgroundLevel = 0xC8; });
    // With the check on and a dark reference, the second generation's read would clear this light
    // raster; the classic read must ignore both.
    engine.m_bBackgroundCheck = true;
    engine.m_BackgroundReference = {};
    Bytes buffer(400, 0);
    ASSERT_TRUE(engine.ReadBackgroundRaster(buffer.data(), 400));
    EXPECT_EQ(buffer, Bytes(400, 0xC8));
    // The length stands high byte first near the end of the block: 400 is 0x01, 0x90.
    EXPECT_EQ(Commands().at(0).block, (Bytes{0x28, 0, 0x9B, 0, 0x0A, 0x0D, 0, 0x01, 0x90, 0}));
}

TEST_F(BackgroundRasterTest, SetWindowNewDecidesTheCheck)
{
    Bind(true);
    // A reference mean of 0 always counts as dark, so only the window decides what happens to the
    // light raster.
    engine.m_BackgroundReference = {0, 0, 0, 0, 0, 0, 0, 0, 0};
    SetWindowData window = BlockOf(FeederWindow());
    window.Desc.Set(WindowField::ADF, 0x60);  // not a sheet-feeder window
    ASSERT_TRUE(engine.SetWindowNew(window));
    Bytes buffer(400, 0x77);
    ASSERT_TRUE(engine.ReadBackgroundRasterNew(buffer.data(), 400));
    EXPECT_EQ(buffer, Bytes(400, 0));  // the default raster is light

    window.Desc.Set(WindowField::ADF, 0xE0);
    ASSERT_TRUE(engine.SetWindowNew(window));
    ASSERT_TRUE(engine.ReadBackgroundRasterNew(buffer.data(), 400));
    // Same raster, same reference, but the sheet-feeder window has turned the check off. The 0xE0
    // expected here is the level of the raster, not the window's field of the same value.
    EXPECT_EQ(buffer, Bytes(400, 0xE0));
}

}  // namespace
}  // namespace scanops
