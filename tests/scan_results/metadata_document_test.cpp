/*
 * Checks the metadata document written for a chunk of one sheet side. A test starts from the
 * fixture's raw chunk, changes the fields that matter to it, calls Write and reads the elements
 * back by path. Some tests first edit the scanner settings, since parts of the document come from
 * the settings in force and the rest from the chunk and its window. Several write the same chunk
 * twice, once in mid-image and once with the end or page fields set, to show which elements depend
 * on them.
 */
#include "driver/scan/metadata_window_values.h"
#include "tests/scan_results/metadata_fixture.h"

namespace scanresultstest {
namespace {

TEST_F(MetadataTest, RawChunksOfAnImageFromFirstToLast)
{
    ChunkMetadata chunk = RawChunk();
    const DWORD bpl = chunk.bytesPerLine;
    ASSERT_GT(bpl, 0u);
    ASSERT_TRUE(Write(chunk));
    EXPECT_EQ(Text(u"/Result/Address/LineOffset"), u"0");
    EXPECT_EQ(Text(u"/Result/Address/ByteOffset"), u"0");
    EXPECT_EQ(Number(u"/Result/Address/NumberOfLines"), 10);
    EXPECT_EQ(Number(u"/Result/Address/NumberOfBytes"), long(10 * bpl));
    // The length and size of an image are known only at its end, so earlier chunks report 0 and
    // leave the reader with the estimates below.
    EXPECT_EQ(Text(u"/Result/ImageDimensions/Length"), u"0");
    EXPECT_EQ(Text(u"/Result/ImageSize"), u"0");
    // What the settings in force say about the stream.
    EXPECT_EQ(Text(u"/Result/Address/DocumentSource"), u"ADF");
    EXPECT_EQ(Text(u"/Result/Address/ImageSource"), u"Front1");
    EXPECT_EQ(Text(u"/Result/Address/Stream"), u"Color1");
    EXPECT_EQ(Text(u"/Result/Address/Side"), u"Front");
    EXPECT_EQ(Text(u"/Result/Format/Pixels"), u"RGB");
    EXPECT_EQ(Text(u"/Result/Format/Interleave"), u"Plane");
    EXPECT_EQ(Text(u"/Result/Format/Compression"), u"None");
    EXPECT_EQ(Number(u"/Result/Format/BytesPerLine"), long(bpl));
    EXPECT_EQ(Text(u"/Result/Format/BitsPerPixel"), u"24");
    // Colour takes three bytes a pixel, in line with the 24 bits above.
    EXPECT_EQ(Number(u"/Result/ImageDimensions/Width"), long(bpl / 3));
    EXPECT_EQ(Number(u"/Result/Resolutions/X"), chunk.window.Get(WindowField::XRes));
    EXPECT_EQ(Number(u"/Result/EstimateLength"), long(ExpectedImageLines(chunk.window)));
    EXPECT_EQ(Number(u"/Result/EstimateImageSize"), long(ExpectedImageLines(chunk.window) * bpl));
    EXPECT_EQ(Text(u"/Result/GammaApplied"), u"0");
    // The elements the template lacks are not added.
    EXPECT_FALSE(Has(u"//Crop"));
    EXPECT_FALSE(Has(u"/Result/PageWasBlank"));
    EXPECT_FALSE(Has(u"/Result/ErrorCode"));

    // The last chunk of a 2200-line image.
    chunk.linesBefore = 2190;
    chunk.sideLines = 2200;
    chunk.sideBytes = 2200 * bpl;
    chunk.endOfImage = true;
    ASSERT_TRUE(Write(chunk));
    EXPECT_EQ(Text(u"/Result/Address/LineOffset"), u"2190");
    EXPECT_EQ(Number(u"/Result/Address/ByteOffset"), long(2190 * bpl));
    EXPECT_EQ(Text(u"/Result/ImageDimensions/Length"), u"2200");
    EXPECT_EQ(Number(u"/Result/ImageSize"), long(2200 * bpl));
}

TEST_F(MetadataTest, AChunkShortenedByTheTrailingCutStartsAfterTheLinesBeforeIt)
{
    // Ten lines read after 100, the last four of them background: the chunk
    // hands out six lines, and still starts at line 100.
    ChunkMetadata chunk = RawChunk();
    const DWORD bpl = chunk.bytesPerLine;
    chunk.linesBefore = 100;
    // This counts the lines read, with the four that are cut off. Taking the chunk's 6 lines from
    // it would give 104, so the offset cannot be worked out that way.
    chunk.sideLines = 110;
    chunk.lines = 6;
    chunk.bytes = 6 * bpl;
    // Bytes count only what is handed out: 100 lines before and 6 from this chunk.
    chunk.sideBytes = 106 * bpl;
    chunk.trailingDetection = true;
    chunk.contentLines = 106;
    chunk.endOfImage = true;
    ASSERT_TRUE(Write(chunk));
    EXPECT_EQ(Text(u"/Result/Address/LineOffset"), u"100");
    EXPECT_EQ(Number(u"/Result/Address/ByteOffset"), long(100 * bpl));
    EXPECT_EQ(Text(u"/Result/Address/NumberOfLines"), u"6");
    EXPECT_EQ(Number(u"/Result/Address/NumberOfBytes"), long(6 * bpl));
    // The length comes from the content lines, 106, and not from the 110 lines read. It thus
    // agrees with the image size.
    EXPECT_EQ(Text(u"/Result/ImageDimensions/Length"), u"106");
    EXPECT_EQ(Number(u"/Result/ImageSize"), long(106 * bpl));
}

TEST_F(MetadataTest, JPEGChunksAreByteRangesOfTheStream)
{
    struct Case {
        const char* what;
        DWORD bytes, sideBytes;
        bool end;
        const char16_t* offset;
        const char16_t* length;
    };
    // The offset is the side's bytes so far, which include this chunk, less the chunk's own: 623 -
    // 623 = 0, 4719 - 4096 = 623 and 5719 - 1000 = 4719. Each chunk therefore starts where the one
    // before it ended.
    const Case cases[] = {
        {"header chunk", 623, 623, false, u"0", u"0"},
        {"data chunk", 4096, 4719, false, u"623", u"0"},
        {"last chunk", 1000, 5719, true, u"4719", u"1650"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkMetadata chunk = RawChunk();
        chunk.window.Set(WindowField::CompressType, WindowValue::kJPEG);
        // Compressed data has no countable lines, and the elements for lines and bytes per line
        // are expected to be absent.
        chunk.lines = 0;
        chunk.bytes = c.bytes;
        chunk.sideBytes = c.sideBytes;
        chunk.endOfImage = c.end;
        chunk.engineWidth = 1275;
        // The engine's line count is given with the last chunk, and Length is taken from it.
        chunk.engineLines = c.end ? 1650 : 0;
        ASSERT_TRUE(Write(chunk));
        EXPECT_FALSE(Has(u"/Result/Address/NumberOfLines"));
        EXPECT_FALSE(Has(u"/Result/Format/BytesPerLine"));
        EXPECT_FALSE(Has(u"//JPG_MCU"));
        EXPECT_EQ(Number(u"/Result/Address/NumberOfBytes"), long(c.bytes));
        // For JPEG the line offset repeats the byte offset.
        EXPECT_EQ(Text(u"/Result/Address/LineOffset"), c.offset);
        EXPECT_EQ(Text(u"/Result/Address/ByteOffset"), c.offset);
        EXPECT_EQ(Text(u"/Result/Format/Compression"), u"JPG");
        EXPECT_EQ(Text(u"/Result/ImageDimensions/Width"), u"1275");
        EXPECT_EQ(Text(u"/Result/ImageDimensions/Length"), c.length);
        EXPECT_EQ(Number(u"/Result/ImageSize"), c.end ? long(c.sideBytes) : 0L);
    }
}

TEST_F(MetadataTest, DuplexSidesAreInvertedOnlyAfterAPathSheetOnTheFirstSheet)
{
    struct Case {
        const char* what;
        bool back, pathSheet;
        DWORD sheet;
        const char16_t* side;
    };
    // With a path sheet the reported side is swapped on sheet 1 and left alone on sheet 2. Without
    // one it is the chunk's own side.
    const Case cases[] = {
        {"front, no path sheet", false, false, 1, u"Front"},
        {"back, no path sheet", true, false, 1, u"Back"},
        {"front after a path sheet", false, true, 1, u"Back"},
        {"back after a path sheet", true, true, 1, u"Front"},
        {"second sheet after a path sheet", false, true, 2, u"Front"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkMetadata chunk = RawChunk();
        chunk.window.Set(WindowField::SetCapEx1,
                         static_cast<BYTE>(chunk.window.Get(WindowField::SetCapEx1) | WindowValue::kDuplex));
        chunk.backSide = c.back;
        chunk.pathSheetSeen = c.pathSheet;
        chunk.sheetNumber = c.sheet;
        ASSERT_TRUE(Write(chunk));
        EXPECT_EQ(Text(u"/Result/Address/Side"), c.side);
        EXPECT_EQ(Text(u"/Result/Address/ScanMode"), u"Duplex");
        // The image source is the one the chunk's own side reads.
        EXPECT_EQ(Text(u"/Result/Address/ImageSource"), c.back ? u"Back1" : u"Front1");
        EXPECT_EQ(Text(u"/Result/Address/Stream"), c.back ? u"Color2" : u"Color1");
    }
}

TEST_F(MetadataTest, TheEndOfAnImageAfterADoubleFeedStopCarriesTheErrorAndItsText)
{
    ChunkMetadata chunk = RawChunk();
    chunk.doubleFeedCode = 70;
    chunk.doubleFeedText = u"Multiple pages were fed through the ADF at one time.";
    ASSERT_TRUE(Write(chunk));
    // The code is already set, but an image that goes on must not carry the error yet.
    EXPECT_FALSE(Has(u"/Result/ErrorCode"));

    chunk.endOfImage = true;
    ASSERT_TRUE(Write(chunk));
    EXPECT_EQ(Text(u"/Result/ErrorCode"), u"70");
    EXPECT_EQ(Text(u"/Result/Description"), u"Multiple pages were fed through the ADF at one time.");
    // The rest of the document is still in place.
    EXPECT_EQ(Text(u"/Result/ImageDimensions/Length"), u"10");
}

TEST_F(MetadataTest, ABlankPageEndsWithPageWasBlank)
{
    ChunkMetadata chunk = RawChunk();
    chunk.endOfImage = true;
    chunk.blankPage = true;
    ASSERT_TRUE(Write(chunk));
    // The element is a bare mark: its presence says that the page was blank, and its text is
    // empty.
    EXPECT_TRUE(Has(u"/Result/PageWasBlank"));
    EXPECT_EQ(Text(u"/Result/PageWasBlank"), u"");
}

TEST_F(MetadataTest, FrameEdgesAreGivenAtTheWindowsResolution)
{
    // The edges are set in thousandths of an inch. Top uses the vertical resolution, 500 x 300 /
    // 1000 = 150, and Left the horizontal one, 1000 x 200 / 1000 = 200. The two resolutions differ
    // so that a mix-up would show.
    ASSERT_TRUE(SetText(m_settings.Supported(), std::u16string(kColor1) + u"/Frame/Top", u"500"));
    ASSERT_TRUE(SetText(m_settings.Supported(), std::u16string(kColor1) + u"/Frame/Left", u"1000"));
    // The edits go into the supported settings, so the current ones have to be updated before the
    // chunk is written.
    ASSERT_TRUE(m_settings.UpdateCurrent());
    ChunkMetadata chunk = RawChunk();
    chunk.window.Set(WindowField::XRes, 200);
    chunk.window.Set(WindowField::YRes, 300);
    ASSERT_TRUE(Write(chunk));
    EXPECT_EQ(Text(u"/Result/ImageDimensions/Top"), u"150");
    EXPECT_EQ(Text(u"/Result/ImageDimensions/Left"), u"200");
}

TEST_F(MetadataTest, AMonoStreamScannedAsGrayReportsTheGrayStreamAndItsThreshold)
{
    // Colour is switched off as well as Mono1 switched on, so that a single stream of the two is
    // selected.
    ASSERT_TRUE(SetAttributeOf(m_settings.Supported(), kColor1, u"IsSet", u"false"));
    ASSERT_TRUE(SetAttributeOf(m_settings.Supported(), u"//Item[@Name=\"Stream\"][@ID=\"Mono1\"]", u"IsSet", u"true"));
    ASSERT_TRUE(m_settings.UpdateCurrent());
    ChunkMetadata chunk = RawChunk();
    ASSERT_TRUE(Write(chunk));
    // The stream selected is Mono1, but the document describes the data as delivered: Gray1 with 8
    // bits a pixel. The threshold is there for the reader who still wants black and white.
    EXPECT_EQ(Text(u"/Result/Address/Stream"), u"Gray1");
    EXPECT_EQ(Text(u"/Result/Format/Pixels"), u"SingleChannel");
    EXPECT_EQ(Text(u"/Result/Format/BitsPerPixel"), u"8");
    EXPECT_TRUE(Has(u"/Result/ConvertToBWThreshold"));
}

TEST_F(MetadataTest, ImageFromTheStreamLeavesOutSpecialSheetsOfTheFeederOnly)
{
    ChunkMetadata chunk = RawChunk();
    chunk.sheetNumber = 5;
    chunk.specialSheetCount = 2;
    ASSERT_TRUE(Write(chunk));
    // Sheet 5 less the 2 special sheets makes this the third image of the stream.
    EXPECT_EQ(Text(u"/Result/Address/ImageFromTheStream"), u"3");
    // The page number is passed on as given, without taking off the special sheets.
    chunk.pageNumber = 7;
    ASSERT_TRUE(Write(chunk));
    EXPECT_EQ(Text(u"/Result/Address/Page"), u"7");
    EXPECT_EQ(Text(u"/Result/Address/Image"), u"1");
}

TEST_F(MetadataTest, FailuresLeaveNoDocumentAndSayWhy)
{
    struct Case {
        const char* what;
        std::u16string documentSource;
        std::u16string logged;
    };
    // The log must quote the selection that found nothing. The second ID holds double quotes, and
    // an XPath 1.0 literal has no escape for them, so the selection puts single quotes around it.
    // The whole ID is then compared as one string, matches no item and fails like an unknown name.
    const Case cases[] = {
        {"unknown source", u"Flatbed",
         u"GenerateMetaData failed because SetContext(//Item[@Name=\"DocumentSource\"][@ID=\"Flatbed\"]) failed"},
        // A source ID is a literal in the selection, never part of the path.
        {"ID with quotes", u"x\"] | //Item[@ID=\"ADF",
         u"GenerateMetaData failed because SetContext(//Item[@Name=\"DocumentSource\"][@ID='x\"] | //Item[@ID=\"ADF'])"
         u" failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChunkMetadata chunk = RawChunk();
        chunk.documentSourceID = c.documentSource;
        EXPECT_FALSE(Write(chunk));
        // Failure has to show in three places: the return value, the absence of a document and the
        // logged reason.
        EXPECT_FALSE(m_written);
        EXPECT_TRUE(Logged(c.logged));
    }
}

}  // namespace
}  // namespace scanresultstest
