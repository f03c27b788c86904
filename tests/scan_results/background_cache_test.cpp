/*
 * Checks how the driver object keeps the background raster read from the engine, and how two reads
 * are placed in one buffer. A driver subclass replaces the engine read with bytes chosen by the
 * test, so RefreshBackground works on known data. The averages, the cached copy, the fill bytes
 * and the trailing-line count are then read back from the same object, which needs a successful
 * refresh first. The last test calls the placing function directly, with a callback in place of
 * the engine.
 */
#include <gtest/gtest.h>

#include <vector>

#include "driver/scan/background_raster_layout.h"
#include "driver/scanner_lld.h"
#include "tests/common/j82_model/j82_settings_harness.h"

namespace {

using namespace j82test;

// A J82 driver object whose engine hands out a given background raster.
class RasterEngine : public CScannerLLD {
public:
    RasterEngine() : CScannerLLD(u"\\\\?\\background") {}

    bool ReadBackgroundRaster(const WindowDescriptor&, BYTE* buffer, DWORD size) override
    {
        requested = size;
        if (fail) {
            // A failed RefreshBackground is expected to return this code.
            m_EngineScanner.m_dwLastError = 4;
            return false;
        }
        // The raster repeats when more bytes are asked for than it holds. It must not be empty
        // when size is above 0, or the modulo would divide by zero.
        for (DWORD i = 0; i < size; ++i) buffer[i] = raster[i % raster.size()];
        return true;
    }

    std::vector<BYTE> raster;
    bool fail = false;
    DWORD requested = 0;
};

WindowDescriptor ColourWindow(DWORD bytesPerLine, bool duplex)
{
    WindowDescriptor window;
    window.Set(WindowField::ImageComp, WindowValue::kColour);
    window.Set(WindowField::SetCapEx1, duplex ? WindowValue::kDuplex : 0);
    SetBytesPerLine(window, bytesPerLine);
    return window;
}

TEST(BackgroundCache, TheEngineRasterIsCachedWithItsAveragesAndHandedOut)
{
    J82Settings settings;
    ASSERT_TRUE(settings.InitWith());
    RasterEngine driver;
    // Front pixels (10, 100, 200), back pixels (240, 30, 60), six of each.
    for (int i = 0; i < 6; ++i) driver.raster.insert(driver.raster.end(), {10, 100, 200});
    for (int i = 0; i < 6; ++i) driver.raster.insert(driver.raster.end(), {240, 30, 60});
    const WindowDescriptor window = ColourWindow(18, true);

    // Nothing cached before the first refresh.
    BYTE out[64] = {};
    size_t size = sizeof out;
    BSTR meta = nullptr;
    EXPECT_EQ(driver.GetBackgroundData(out, &size, &meta), 0x8007u);

    ASSERT_EQ(driver.RefreshBackground(settings, window, true), 0u);
    // Duplex takes one line per side, 2 x 18 = 36 bytes, with the front in the first 18.
    EXPECT_EQ(driver.requested, 36u);
    EXPECT_EQ(driver.Background().averages.front, (std::array<BYTE, 3>{10, 100, 200}));
    EXPECT_EQ(driver.Background().averages.back, (std::array<BYTE, 3>{240, 30, 60}));

    // The cache is handed out with the last chunk's metadata document.
    driver.CacheChunkMetadata(u"<Result><Address><Page>1</Page></Address></Result>");
    EXPECT_EQ(driver.GetBackgroundData(out, &size, &meta), 0u);
    EXPECT_EQ(size, 36u);
    EXPECT_EQ(std::vector<BYTE>(out, out + 36), driver.raster);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(std::u16string(meta), u"<Result><Address><Page>1</Page></Address></Result>");
    // The caller owns the BSTR it was handed and has to free it.
    SysFreeString(meta);

    // The fill takes each side's own line.
    BYTE fill[6] = {};
    // The back averages give 330 / 3 = 110 and the front ones 310 / 3 = 103 in whole numbers.
    driver.FillWithBackground(fill, sizeof fill, window, true, 18);
    EXPECT_EQ(fill[0], (240 + 30 + 60) / 3);
    driver.FillWithBackground(fill, sizeof fill, window, false, 18);
    EXPECT_EQ(fill[5], (10 + 100 + 200) / 3);

    // The trailing detection compares with the side's averages.
    std::vector<BYTE> chunk(driver.raster.begin() + 18, driver.raster.end());
    // The chunk is one line of 18 bytes with 40 lines before it, and it holds the back's colour.
    // Against the back averages it is all background, so the answer is 40. Against the front
    // averages it is content, so the last content line is 40 + 1 = 41.
    EXPECT_EQ(driver.BackgroundTrailingLines(window, chunk.data(), 18, 40, true, 18, 40), 40u);
    EXPECT_EQ(driver.BackgroundTrailingLines(window, chunk.data(), 18, 40, false, 18, 40), 41u);
}

TEST(BackgroundCache, AFailedReadKeepsTheAveragesAndReportsTheEnginesCode)
{
    J82Settings settings;
    ASSERT_TRUE(settings.InitWith());
    RasterEngine driver;
    driver.raster = {10, 100, 200};
    // A simplex window of 3 bytes a line makes the raster a single line, which singleLine records.
    ASSERT_EQ(driver.RefreshBackground(settings, ColourWindow(3, false), true), 0u);
    EXPECT_TRUE(driver.Background().singleLine);

    driver.fail = true;
    EXPECT_EQ(driver.RefreshBackground(settings, ColourWindow(3, false), true), 4u);
    // These are still the averages of the first refresh, as the failed one must not clear them.
    EXPECT_EQ(driver.Background().averages.front, (std::array<BYTE, 3>{10, 100, 200}));
}

TEST(BackgroundRasterLayout, TwoReadsPlacedByTheWindowsSides)
{
    struct Case {
        const char* what;
        BYTE setCapEx1;
        // In duplex the 4 bytes split into 2 from each read. With one side wanted, the number of
        // that side's read fills the whole buffer.
        std::vector<BYTE> expected;
        // Two reads are expected even where the data of only one is kept.
        int reads;
    };
    // Each read fills its block with its own number (1, then 2).
    const Case cases[] = {
        {"duplex: front half, back half", WindowValue::kDuplex, {1, 1, 2, 2}, 2},
        {"simplex front: the first read", 0, {1, 1, 1, 1}, 2},
        {"back only: the second read", WindowValue::kBackSideOnly, {2, 2, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> buffer(4, 0);
        int reads = 0;
        const bool ok = ReadBackgroundRasterHalves(c.setCapEx1, buffer.data(), 4, [&](BYTE* part, DWORD length) {
            ++reads;
            for (DWORD i = 0; i < length; ++i) part[i] = static_cast<BYTE>(reads);
            return true;
        });
        EXPECT_TRUE(ok);
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(buffer, c.expected);
    }
    // The second read only follows a first that succeeded.
    int reads = 0;
    std::vector<BYTE> buffer(4, 0);
    EXPECT_FALSE(ReadBackgroundRasterHalves(0, buffer.data(), 4, [&](BYTE*, DWORD) {
        ++reads;
        return false;
    }));
    EXPECT_EQ(reads, 1);
}

}  // namespace
