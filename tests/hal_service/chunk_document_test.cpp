// A chunk's document as the read takes it: the documents of a side after
// its first are answered without a parse, and every answer and the written
// form are what a parse of the same text gives, for the documents that are
// kept and for those that must be parsed.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "hal/service/chunk_document.h"
#include "support/xml/msxml6_store_stl.h"

namespace j82test {
namespace {

// A chunk's document as the driver writes one, with its four numbers.
std::u16string Document(const std::u16string& side, const std::u16string& lineOffset, const std::u16string& lines,
                        const std::u16string& byteOffset, const std::u16string& bytes,
                        const std::u16string& extra = u"")
{
    return u"<Result><Address><Page>1</Page><Image>1</Image><Side>" + side +
           u"</Side><ScanMode>Duplex</ScanMode><LineOffset>" + lineOffset + u"</LineOffset><NumberOfLines>" + lines +
           u"</NumberOfLines><ByteOffset>" + byteOffset + u"</ByteOffset><NumberOfBytes>" + bytes +
           u"</NumberOfBytes><ImageSourceFrontSide/><LinesPerSide>16</LinesPerSide><SideOrder>0</SideOrder>" + extra +
           u"<ImageFromTheStream>1</ImageFromTheStream></Address><Format><Pixels>SingleChannel</Pixels>"
           u"<Interleave>Pixel</Interleave><Alignment>1</Alignment><Compression>None</Compression>"
           u"<LineOrder>TopDown</LineOrder><PixelOrder>LeftRight</PixelOrder><PixelGender>BlackIsZero</PixelGender>"
           u"<BitOrder>MSBFirst</BitOrder><BytesPerLine>870</BytesPerLine><BitsPerPixel>8</BitsPerPixel></Format>"
           u"<ImageDimensions><Top>0</Top><Left>0</Left><Width>870</Width><Length>0</Length></ImageDimensions>"
           u"<Resolutions><X>300</X><Y>200</Y></Resolutions><EstimateLength>400</EstimateLength></Result>";
}

const char16_t* const kPaths[] = {
    u"/Result/Address/LineOffset",
    u"/Result/Address/NumberOfLines",
    u"/Result/Address/ByteOffset",
    u"/Result/Address/NumberOfBytes",
    u"/Result/Address/Side",
    u"/Result/Address/ScanMode",
    u"/Result/Address/LinesPerSide",
    u"/Result/Format/BytesPerLine",
    u"/Result/Format/Compression",
    u"/Result/ImageDimensions/Width",
    u"/Result/Resolutions/Y",
    u"/Result/Address/ImageFromTheStream",
    u"/Result/ErrorCode",
    u"/Result/Address/Comment",
    u"/Result/EstimateLength",
};

// Every answer and the written form against a parse of the same text.
void ExpectAsParsed(ChunkDocument& document, const std::u16string& text)
{
    MSXML6StoreSTL store;
    ASSERT_TRUE(store.ParseXML(text.c_str()) && store.SeekRootNode());
    for (const char16_t* path : kPaths) {
        std::u16string expected, actual;
        const bool found = store.GetString(path, expected);
        const std::string name(path, path + std::char_traits<char16_t>::length(path));
        EXPECT_EQ(document.GetString(path, actual), found) << name;
        EXPECT_TRUE(!found || actual == expected) << name;
        EXPECT_EQ(document.GetInt(path, -77), store.GetInt(path, -77));
    }
    std::u16string expectedXml, actualXml;
    store.GetContextXML(expectedXml);
    document.AppendXmlTo(actualXml);
    EXPECT_TRUE(actualXml == expectedXml);
}

TEST(ChunkDocument, LaterChunksOfASideAreAnsweredWithoutAParseAsAParseWould)
{
    struct Step {
        const char* name;
        std::u16string text;
        bool withoutParse;
    };
    const Step steps[] = {
        {"the front's first chunk", Document(u"Front", u"0", u"16", u"0", u"13920"), false},
        {"the back's first chunk", Document(u"Back", u"0", u"24", u"0", u"20880"), false},
        {"the front's second chunk", Document(u"Front", u"16", u"8", u"13920", u"6960"), false},
        {"the back's second chunk", Document(u"Back", u"24", u"8", u"20880", u"6960"), false},
        {"the front's third chunk", Document(u"Front", u"24", u"8", u"20880", u"6960"), true},
        {"the back's third chunk", Document(u"Back", u"32", u"8", u"27840", u"6960"), true},
        {"leading zeros and nine digits", Document(u"Front", u"0016", u"123456789", u"007", u"999999999"), true},
        {"ten digits", Document(u"Front", u"1234567890", u"8", u"0", u"1"), false},
        {"a number with blanks", Document(u"Front", u" 16", u"8", u"0", u"1"), false},
        {"a negative number", Document(u"Front", u"-1", u"8", u"0", u"1"), false},
        {"another value changed", Document(u"Front", u"16", u"8", u"0", u"1", u"<Comment>x</Comment>"), false},
        {"again after it", Document(u"Front", u"32", u"8", u"0", u"1", u"<Comment>x</Comment>"), false},
        {"and once more", Document(u"Front", u"40", u"8", u"0", u"1", u"<Comment>x</Comment>"), true},
        {"an element left empty", Document(u"Front", u"", u"8", u"0", u"1"), false},
        {"the first again", Document(u"Front", u"0", u"16", u"0", u"13920"), true},
    };
    ChunkDocument document;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const size_t before = document.TakenWithoutParse();
        ASSERT_TRUE(document.Take(step.text.c_str()));
        EXPECT_EQ(document.TakenWithoutParse() - before, step.withoutParse ? 1u : 0u);
        EXPECT_TRUE(document.IsResult());
        ExpectAsParsed(document, step.text);
    }
}

// The read keeps what it takes of a kept side document by the document's
// serial: the documents answered from one share it, a parsed one has none,
// and a side document kept again after others pushed it out has a new one.
TEST(ChunkDocument, DocumentsAnsweredFromOneKeptDocumentShareItsSerialAndNoOtherDoes)
{
    ChunkDocument document;
    auto serialOf = [&document](const std::u16string& text) {
        EXPECT_TRUE(document.Take(text.c_str()));
        return document.KeptSerial();
    };
    // Each side's first two chunks are parsed, the second kept.
    for (const char16_t* side : {u"Front", u"Back"}) EXPECT_EQ(serialOf(Document(side, u"0", u"16", u"0", u"1")), 0u);
    for (const char16_t* side : {u"Front", u"Back"}) EXPECT_EQ(serialOf(Document(side, u"16", u"8", u"1", u"2")), 0u);
    const uint64_t front = serialOf(Document(u"Front", u"24", u"8", u"3", u"2"));
    const uint64_t back = serialOf(Document(u"Back", u"24", u"8", u"3", u"2"));
    EXPECT_NE(front, 0u);
    EXPECT_NE(back, 0u);
    EXPECT_NE(front, back);
    EXPECT_EQ(serialOf(Document(u"Front", u"32", u"8", u"5", u"2")), front);
    EXPECT_EQ(serialOf(Document(u"Back", u"32", u"8", u"5", u"2")), back);

    std::set<uint64_t> seen{front, back};
    for (int i = 0; i < 4; ++i) {
        const std::u16string extra = u"<Comment>" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u"</Comment>";
        EXPECT_EQ(serialOf(Document(u"Front", u"0", u"16", u"0", u"1", extra)), 0u);
        EXPECT_EQ(serialOf(Document(u"Front", u"16", u"8", u"1", u"2", extra)), 0u);
        EXPECT_TRUE(seen.insert(serialOf(Document(u"Front", u"24", u"8", u"3", u"2", extra))).second) << i;
    }
    // The plain front was pushed out: parsed twice and kept anew.
    EXPECT_EQ(serialOf(Document(u"Front", u"40", u"8", u"7", u"2")), 0u);
    EXPECT_EQ(serialOf(Document(u"Front", u"48", u"8", u"9", u"2")), 0u);
    EXPECT_TRUE(seen.insert(serialOf(Document(u"Front", u"56", u"8", u"11", u"2"))).second);
}

// Markup that could hide one of the numbers, or a number the path does not
// select: such documents are parsed every time.
TEST(ChunkDocument, DocumentsWhoseNumbersMarkupCouldHideAreAlwaysParsed)
{
    const std::u16string cases[] = {
        Document(u"Front", u"0", u"16", u"0", u"1", u"<!-- <LineOffset>5</LineOffset> -->"),
        Document(u"Front", u"0", u"16", u"0", u"1", u"<![CDATA[<ByteOffset>5</ByteOffset>]]>"),
        u"<?pi x?>" + Document(u"Front", u"0", u"16", u"0", u"1"),
        // The second LineOffset is the one the path does not select.
        Document(u"Front", u"0", u"16", u"0", u"1", u"<LineOffset>3</LineOffset>"),
    };
    for (const std::u16string& text : cases) {
        ChunkDocument document;
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(document.Take(text.c_str()));
            ExpectAsParsed(document, text);
        }
        EXPECT_EQ(document.TakenWithoutParse(), 0u);
    }
}

TEST(ChunkDocument, ErrorDocumentsAndTextThatDoesNotParse)
{
    ChunkDocument document;
    const std::u16string error = u"<Result><ErrorCode>77</ErrorCode><Description>No data</Description></Result>";
    ASSERT_TRUE(document.Take(error.c_str()));
    EXPECT_EQ(document.GetInt(u"/Result/ErrorCode", 1), 77);
    ExpectAsParsed(document, error);
    EXPECT_FALSE(document.Take(u"<Result><Address>"));
    EXPECT_FALSE(document.Take(nullptr));
    EXPECT_EQ(document.GetInt(u"/Result/ErrorCode", 1), 1);
    const std::u16string other = u"<Other><ScanMode>Simplex</ScanMode></Other>";
    ASSERT_TRUE(document.Take(other.c_str()));
    EXPECT_FALSE(document.IsResult());
}

}  // namespace
}  // namespace j82test
