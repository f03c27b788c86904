/*
 * Checks the metadata document of a chunk that holds lines of both sheet sides. The fixture's raw
 * chunk is turned into a duplex, block-interleaved one, written, and read back by element path.
 * Line counts in the chunk cover both sides together, so the tests look at which values are passed
 * on as they are and which are halved to describe one side. The last test sets out which
 * combinations of settings lead to such a document.
 */
#include "tests/scan_results/metadata_fixture.h"

namespace scanresultstest {
namespace {

// Raw duplex data in interleaved blocks: one chunk carries both sides.
class BothSidesTest : public MetadataTest {
protected:
    ChunkMetadata BothSidesChunk() const
    {
        ChunkMetadata chunk = RawChunk();
        // Only the duplex bit is added, and the other bits of the fixture's window stay as they
        // are.
        chunk.window.Set(WindowField::SetCapEx1,
                         static_cast<BYTE>(chunk.window.Get(WindowField::SetCapEx1) | WindowValue::kDuplex));
        chunk.blockInterleave = true;
        return chunk;
    }
};

TEST_F(BothSidesTest, NamesBothSidesSourcesAndStreams)
{
    ChunkMetadata chunk = BothSidesChunk();
    const DWORD bpl = chunk.bytesPerLine;
    chunk.linesBefore = 64;
    // The lines read so far include this chunk: 64 + 32 = 96.
    chunk.sideLines = 96;
    chunk.lines = 32;
    chunk.bytes = 32 * bpl;
    ASSERT_TRUE(Write(chunk));
    EXPECT_EQ(Text(u"/Result/Address/Side"), u"Both");
    EXPECT_EQ(Text(u"/Result/Address/ScanMode"), u"Duplex");
    EXPECT_EQ(Text(u"/Result/Address/DocumentSource"), u"ADF");
    // The elements for a single source and stream are left empty, and the pairs below name both
    // sides instead.
    EXPECT_EQ(Text(u"/Result/Address/ImageSource"), u"");
    EXPECT_EQ(Text(u"/Result/Address/Stream"), u"");
    EXPECT_EQ(Text(u"/Result/Address/ImageSourceFrontSide"), u"Front1");
    EXPECT_EQ(Text(u"/Result/Address/ImageSourceBackSide"), u"Back1");
    EXPECT_EQ(Text(u"/Result/Address/StreamFrontSide"), u"Color1");
    EXPECT_EQ(Text(u"/Result/Address/StreamBackSide"), u"Color2");
    EXPECT_EQ(Text(u"/Result/Address/LineOffset"), u"64");
    EXPECT_EQ(Number(u"/Result/Address/ByteOffset"), long(64 * bpl));
    EXPECT_EQ(Text(u"/Result/Address/NumberOfLines"), u"32");
    // The window's line count covers both sides, so the estimate for one image is half of it.
    EXPECT_EQ(Number(u"/Result/EstimateLength"), long(LineCountOf(chunk.window) / 2));
    // Length and size stay 0 until the chunk that ends the image.
    EXPECT_EQ(Text(u"/Result/ImageDimensions/Length"), u"0");
    EXPECT_EQ(Text(u"/Result/ImageSize"), u"0");
    EXPECT_EQ(Text(u"/Result/Format/Pixels"), u"RGB");
    EXPECT_EQ(Number(u"/Result/ImageDimensions/Width"), long(bpl / 3));
}

TEST_F(BothSidesTest, TheLastChunkGivesOneSidesLinesAndNoBlankMark)
{
    ChunkMetadata chunk = BothSidesChunk();
    const DWORD bpl = chunk.bytesPerLine;
    chunk.linesBefore = 4368;
    chunk.sideLines = 4400;  // both sides' lines
    chunk.sideBytes = 4400 * bpl;
    chunk.lines = 32;
    chunk.bytes = 32 * bpl;
    chunk.endOfImage = true;
    chunk.blankPage = true;
    chunk.doubleFeedCode = 70;
    chunk.doubleFeedText = u"Multiple pages were fed through the ADF at one time.";
    ASSERT_TRUE(Write(chunk));
    // The length is that of one side, 4400 / 2 = 2200, while the size below still counts the bytes
    // of both.
    EXPECT_EQ(Text(u"/Result/ImageDimensions/Length"), u"2200");
    EXPECT_EQ(Number(u"/Result/ImageSize"), long(4400 * bpl));
    // The chunk is marked as blank, as a double feed and as the end of the image, yet neither
    // element is written for a chunk of both sides.
    EXPECT_FALSE(Has(u"/Result/PageWasBlank"));
    EXPECT_FALSE(Has(u"/Result/ErrorCode"));
}

TEST_F(BothSidesTest, OnlyRawDuplexBlocksAreWrittenForBothSides)
{
    struct Case {
        const char* what;
        bool duplex, interleave, jpeg;
        const char16_t* side;
    };
    // All three conditions are needed: duplex, block interleave and no JPEG. Each later row breaks
    // one of them and falls back to the chunk's own side, which is the front here.
    const Case cases[] = {
        {"raw duplex blocks", true, true, false, u"Both"},
        {"JPEG duplex blocks", true, true, true, u"Front"},
        {"raw duplex, sides alternate", true, false, false, u"Front"},
        {"raw simplex", false, true, false, u"Front"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkMetadata chunk = RawChunk();
        BYTE cap = chunk.window.Get(WindowField::SetCapEx1);
        // The bit is set or cleared explicitly, so a row does not depend on what the fixture's
        // window holds.
        cap = c.duplex ? static_cast<BYTE>(cap | WindowValue::kDuplex) : static_cast<BYTE>(cap & ~WindowValue::kDuplex);
        chunk.window.Set(WindowField::SetCapEx1, cap);
        if (c.jpeg) chunk.window.Set(WindowField::CompressType, WindowValue::kJPEG);
        chunk.blockInterleave = c.interleave;
        ASSERT_TRUE(Write(chunk));
        EXPECT_EQ(Text(u"/Result/Address/Side"), c.side);
    }
}

}  // namespace
}  // namespace scanresultstest
