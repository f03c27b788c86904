// The example client's batch files: the name pattern, and images written
// from their chunks when their side or page ends.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/base/system_root.h"
#include "tools/j82-scan/chunk_metadata.h"
#include "tools/j82-scan/driver_library.h"
#include "tools/j82-scan/image_files.h"

namespace {

// The file name is compared only for valid patterns. The side goes in lower case, so "Back"
// becomes "back".
TEST(BatchPattern, TakesExactlyOnePageNumberAndOneSideAndNothingElse)
{
    struct Case {
        const char* pattern;
        bool valid;
        const char* name;  // for page 7, side "Back"
    };
    // Width and zero padding follow printf: %03d turns 7 into 007, %5d puts four spaces before it,
    // and %% gives one percent sign. Page and side may come in either order.
    const Case cases[] = {
        {"page-%03d-%s.jpg", true, "page-007-back.jpg"},
        {"%d%s", true, "7back"},
        {"scan-%5d-%s.pnm", true, "scan-    7-back.pnm"},
        {"100%%-%s-%d", true, "100%-back-7"},
        // One file per image: a pattern without the page or the side would
        // write several images into one file.
        {"scan-%5d.pnm", false, ""},
        {"100%%-%s", false, ""},
        {"fixed.jpg", false, ""},
        {"%d-%d", false, ""},
        {"%s-%s", false, ""},
        {"%x", false, ""},
        {"%n", false, ""},
        {"%100d", false, ""},
        {"a/%d", false, ""},
        {"trailing%", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(j82scan::IsValidBatchPattern(c.pattern), c.valid) << c.pattern;
        if (c.valid) {
            EXPECT_EQ(j82scan::BatchFileName(c.pattern, 7, "Back"), c.name) << c.pattern;
        }
    }
}

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, so the comparison
// in the test fails instead of the read.
std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Chunks of the two sides arrive interleaved and must be collected apart by page and side.
// FinishSide ends the front, and FinishPage then ends the back, which is still open, so two files
// are written.
TEST(ImageFiles, RawSidesBecomeAnymapsWithTheirLinesInOrder)
{
    const std::string folder = platform::SystemRoot();
    j82scan::ImageFiles files(folder, "p%d-%s");
    j82scan::ChunkMetadata color;
    color.page = 1;
    color.side = "Front";
    color.compression = "None";
    color.pixels = "BGR";
    color.bitsPerPixel = 24;
    // 6 bytes a line at 24 bits a pixel make 2 pixels, the width expected in the header. The grey
    // side gets the same width from 2 bytes at 8 bits.
    color.bytesPerLine = 6;
    j82scan::ChunkMetadata gray = color;
    gray.side = "Back";
    gray.pixels = "SingleChannel";
    gray.bitsPerPixel = 8;
    gray.bytesPerLine = 2;

    const std::uint8_t first[] = {1, 2, 3, 4, 5, 6};
    // The front gets 6 + 7 = 13 bytes, which are two whole lines of 6; the header must say height
    // 2 and the byte 99 must not reach the file.
    const std::uint8_t second[] = {7, 8, 9, 10, 11, 12, 99};  // a stray byte past the last whole line
    const std::uint8_t back[] = {0x10, 0x20};
    files.Add(color, first, sizeof(first));
    files.Add(gray, back, sizeof(back));
    files.Add(color, second, sizeof(second));
    std::string error;
    ASSERT_TRUE(files.FinishSide(1, "Front", error)) << error;
    ASSERT_TRUE(files.FinishPage(1, error)) << error;
    ASSERT_EQ(files.Written().size(), 2u);

    // P6 stores red first, so each BGR triple is reversed: 1 2 3 becomes 3 2 1, and 7 8 9 becomes
    // 9 8 7, written here in octal as 11 10 7.
    EXPECT_EQ(Contents(folder + "/p1-front"),
              std::string("P6\n2 2\n255\n") + std::string("\3\2\1\6\5\4\11\10\7\14\13\12", 12));
    EXPECT_EQ(Contents(folder + "/p1-back"), std::string("P5\n2 1\n255\n\x10\x20"));
}

// A P4 bitmap takes 1 as black, so BlackIsZero data must be inverted: 0xF0 becomes 0x0F. One byte
// a line at one bit a pixel gives the width 8.
TEST(ImageFiles, LineArtIsWrittenWithBlackAsOne)
{
    const std::string folder = platform::SystemRoot();
    j82scan::ImageFiles files(folder, "%s");
    j82scan::ChunkMetadata mono;
    mono.page = 2;
    mono.side = "Front";
    mono.compression = "None";
    mono.pixelGender = "BlackIsZero";
    mono.bitsPerPixel = 1;
    mono.bytesPerLine = 1;
    const std::uint8_t line[] = {0xF0};
    files.Add(mono, line, 1);
    std::string error;
    // No side or page was ended before this call, so FinishAll itself has to write the open image.
    ASSERT_TRUE(files.FinishAll(error));
    EXPECT_EQ(Contents(folder + "/front"), std::string("P4\n8 1\n\x0F"));
}

}  // namespace

namespace {

// The values agree with each other: 2550 pixels of 24 bits take 2550 * 3 = 7650 bytes a line. An
// error document must be refused, even into a structure that is already filled.
TEST(ChunkMetadataOfTheClient, ReadsPageSideAndLayout)
{
    const std::u16string document =
        u"<Result><Address><Page>3</Page><Side>Back</Side></Address><Format><Pixels>BGR</Pixels>"
        u"<Compression>None</Compression><BytesPerLine>7650</BytesPerLine><BitsPerPixel>24</BitsPerPixel>"
        u"</Format><ImageDimensions><Width>2550</Width></ImageDimensions></Result>";
    j82scan::ChunkMetadata metadata;
    ASSERT_TRUE(j82scan::ParseChunkMetadata(document, metadata));
    EXPECT_EQ(metadata.page, 3);
    EXPECT_EQ(metadata.side, "Back");
    EXPECT_FALSE(metadata.Jpeg());
    EXPECT_EQ(metadata.bytesPerLine, 7650);
    EXPECT_EQ(metadata.bitsPerPixel, 24);
    EXPECT_EQ(metadata.width, 2550);
    EXPECT_FALSE(j82scan::ParseChunkMetadata(u"<Result><ErrorCode>7</ErrorCode></Result>", metadata));
}

TEST(ErrorDocumentOfTheClient, IsTheCodeAndItsText)
{
    EXPECT_EQ(j82scan::DescribeErrorDocument(
                  u"<Result><ErrorCode>32775</ErrorCode><Description>Wrong command sequence</Description></Result>"),
              "32775: Wrong command sequence");
    // An empty document gives a fixed text, so a message built from it still says something.
    EXPECT_EQ(j82scan::DescribeErrorDocument(u""), "no error document");
}

}  // namespace
