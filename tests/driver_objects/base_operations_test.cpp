/*
 * Checks the driver object's own answers without a handle or an export: the cached background
 * raster and the error texts. CachedBackground fills the base's protected state directly, so
 * GetBackgroundData can be tried without a scan. The error tests ask two layers of the class for
 * the same code.
 */
#include <gtest/gtest.h>

#include "driver/api/lld_control_codes.h"
#include "driver/scanner_lld.h"

namespace {

// A driver object with a background raster cached, as a scan leaves it.
class CachedBackground : public CScannerLLD {
public:
    CachedBackground() : CScannerLLD(u"\\\\?\\x")
    {
        m_dwBackgroundSize = 6;
        m_pbyBackground = new BYTE[6]{1, 2, 3, 4, 5, 6};
        m_strBackgroundMeta = SysAllocString(u"<Result/>");
    }
};

TEST(BackgroundData, SizeFirstThenRasterAndDocument)
{
    CachedBackground object;
    // One byte less than the six cached: the call is refused but reports 6, so a caller can
    // allocate and ask again.
    BYTE small[5] = {};
    size_t size = sizeof small;
    BSTR meta = nullptr;
    EXPECT_EQ(object.GetBackgroundData(small, &size, &meta), 0x8005u);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(meta, nullptr);
    EXPECT_EQ(small[0], 0);

    BYTE buf[8] = {};
    size = sizeof buf;
    EXPECT_EQ(object.GetBackgroundData(buf, &size, &meta), 0u);
    EXPECT_EQ(size, 6u);
    // The seventh byte is still 0, so the copy stops at the raster's size and not at the buffer's.
    EXPECT_EQ(std::vector<BYTE>(buf, buf + 7), (std::vector<BYTE>{1, 2, 3, 4, 5, 6, 0}));
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(std::u16string(meta), u"<Result/>");
    SysFreeString(meta);

    EXPECT_EQ(object.GetBackgroundData(nullptr, nullptr, &meta), 0x8005u);
}

TEST(BackgroundData, NothingCachedIsAWrongSequence)
{
    CScannerLLD object(u"\\\\?\\x");
    BYTE buf[4];
    size_t size = sizeof buf;
    BSTR meta = nullptr;
    EXPECT_EQ(object.GetBackgroundData(buf, &size, &meta), 0x8007u);
    // With nothing cached the size is left alone, unlike the refusal of a short buffer.
    EXPECT_EQ(size, 4u);
}

// The same code 3 gives a different text in each layer, and GetLastError wraps the text of its own
// layer in the result document.
TEST(ErrorStrings, EngineLayerTakesTheCommandLayerTexts)
{
    CScannerLLD engine(u"\\\\?\\x");
    CPYRBaseLLD base(u"\\\\?\\x");
    std::u16string a, b;
    engine.GetLastErrorString(a, 3);
    base.GetLastErrorString(b, 3);
    EXPECT_EQ(a, u"Device Not Ready");
    EXPECT_EQ(b, u"Unknown Error Code");
    engine.GetLastError(a, 3);
    base.GetLastError(b, 3);
    EXPECT_EQ(a, u"<Result><ErrorCode>3</ErrorCode><Description>Device Not Ready</Description></Result>");
    EXPECT_EQ(b, u"<Result><ErrorCode>3</ErrorCode><Description>Unknown Error Code</Description></Result>");
}

}  // namespace
