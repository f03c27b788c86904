/*
 * Checks how gamma tables, the colour matrix and tone values are read for one stream of a
 * current-settings document. FakeDocument keeps texts by absolute path and hands out a
 * SettingsTextReader, which the functions under test query with kStream as the base path. Helper
 * functions build complete documents, and the failure tests then remove or spoil one element and
 * compare the logged messages in order. Throughout, a failed read must leave the caller's output
 * as it was.
 */
#include <map>

#include "driver/settings/stream_tone_reader.h"
#include "tests/gamma_matrix/settings_fixture.h"

namespace {

using gammatest::GammaText;
using gammatest::IdentityGammaText;

// The stream that the tests read. Relative paths are appended to this text as they stand.
const std::u16string kStream =
    u"/Scanner/DocumentSources/List/Item[@ID=\"ADF\"]/ImageSources/List/Item[@ID=\"Front1\"]/Streams/List/"
    u"Item[@ID=\"Color1\"]";

// A current-settings document as the settings object's reader sees it:
// texts by absolute XPath.
class FakeDocument {
public:
    // Replaces a text that is already there, which lets a test start from a complete document and
    // spoil one element. Returning the document allows calls to be chained.
    FakeDocument& Set(const std::u16string& relativePath, const std::u16string& text)
    {
        m_texts[kStream + relativePath] = text;
        return *this;
    }
    // Removing a path that is not there does nothing, so a misspelt path would leave the document
    // complete and the failure test would see no error.
    FakeDocument& Remove(const std::u16string& relativePath)
    {
        m_texts.erase(kStream + relativePath);
        return *this;
    }
    SettingsTextReader Reader() const
    {
        // The lambda keeps a pointer to this document, not a copy, so the document must outlive
        // the reader. Paths are matched as plain text and no XPath is evaluated: code that asks
        // for an equivalent path in another spelling finds nothing.
        return [this](const std::u16string& xpath, std::u16string& text) {
            const auto it = m_texts.find(xpath);
            if (it == m_texts.end()) return false;
            text = it->second;
            return true;
        };
    }

private:
    std::map<std::u16string, std::u16string> m_texts;
};

std::u16string Inverted()
{
    return GammaText(256, [](int i) { return 255 - i; });
}
std::u16string Constant()
{
    return GammaText(256, [](int) { return 0x42; });
}

// A complete colour stream. The three tables differ (rising, falling, constant), so channels that
// were swapped or read twice would show up.
FakeDocument ColourTables()
{
    FakeDocument doc;
    doc.Set(u"//Gamma/EightBit/Red", IdentityGammaText())
        .Set(u"//Gamma/EightBit/Green", Inverted())
        .Set(u"//Gamma/EightBit/Blue", Constant())
        .Set(u"//Matrix/TwelveBitMatrix", gammatest::kIdentityMatrixText);
    return doc;
}

using StreamGammaTables = gammatest::LoggedSettings;

TEST_F(StreamGammaTables, ColourStreamTakesRedGreenBlueInOrder)
{
    GammaTables tables{};
    // The temporary document lives until the end of the full expression, so the reader that points
    // into it stays valid for the whole call.
    ASSERT_TRUE(
        ReadStreamGammaTables(&m_settings, ColourTables().Reader(), kStream, true, GammaEntryWidth::TwoByte, tables));
    for (int i = 0; i < 256; ++i) {
        // Two-byte entries hold the high byte first, so the value of entry i is at 2 * i + 1. For
        // green, entry 3 has its value 252 in byte 7.
        ASSERT_EQ(tables[0][2 * i + 1], i);
        ASSERT_EQ(tables[1][2 * i + 1], 255 - i);
        ASSERT_EQ(tables[2][2 * i + 1], 0x42);
    }
}

TEST_F(StreamGammaTables, GrayStreamParsesItsGrayTableIntoAllThree)
{
    FakeDocument doc;
    // The red table is there as a decoy: a gray stream that read it would give rising values
    // instead of falling ones.
    doc.Set(u"//Gamma/EightBit/Gray", Inverted()).Set(u"//Gamma/EightBit/Red", IdentityGammaText());
    GammaTables tables{};
    ASSERT_TRUE(ReadStreamGammaTables(&m_settings, doc.Reader(), kStream, false, GammaEntryWidth::OneByte, tables));
    for (const GammaTable& table : tables) {
        for (int i = 0; i < 256; ++i) ASSERT_EQ(table[i], 255 - i);
    }
}

struct GammaFailure {
    const char* name;
    bool colour;
    // Appended to "//Gamma/EightBit/" to form the path.
    std::u16string element;  // the element changed
    bool remove;             // removed, or else given a text of 255 items
    // In the order logged. A missing element gives one message, while a bad text gives the
    // parser's own message followed by that of the conversion.
    std::vector<std::u16string> errors;
};

class StreamGammaFailures : public gammatest::LoggedSettings, public testing::WithParamInterface<GammaFailure> {};

TEST_P(StreamGammaFailures, EndTheConversionAndLeaveTheTables)
{
    const GammaFailure& c = GetParam();
    FakeDocument doc = ColourTables();
    // With the gray table added, the document serves colour and gray rows alike, and only the
    // element changed below can fail.
    doc.Set(u"//Gamma/EightBit/Gray", IdentityGammaText());
    if (c.remove) doc.Remove(u"//Gamma/EightBit/" + c.element);
    else doc.Set(u"//Gamma/EightBit/" + c.element, GammaText(255, [](int i) { return i; }));
    GammaTables tables{};
    // Nonzero content in the first table makes both overwriting and clearing visible. In the
    // "BadBlue" row red and green are valid and only blue fails, yet all three tables must stay as
    // they were, so no channel may be stored before the last one has parsed.
    tables[0].fill(0x5A);
    const GammaTables before = tables;
    EXPECT_FALSE(ReadStreamGammaTables(&m_settings, doc.Reader(), kStream, c.colour, GammaEntryWidth::TwoByte, tables));
    EXPECT_EQ(Errors(), c.errors);
    EXPECT_EQ(tables, before);
}

const std::u16string kShort = u"ParseGamma failed because of wrong string length";

INSTANTIATE_TEST_SUITE_P(
    Documents, StreamGammaFailures,
    testing::Values(
        GammaFailure{"NoRed", true, u"Red", true, {u"ConvertXmlToSettings cannot find red gamma table"}},
        GammaFailure{"NoGreen", true, u"Green", true, {u"ConvertXmlToSettings cannot find green gamma table"}},
        GammaFailure{"NoBlue", true, u"Blue", true, {u"ConvertXmlToSettings cannot find blue gamma table"}},
        GammaFailure{"BadRed", true, u"Red", false, {kShort, u"ConvertXmlToSettings failed to parse red gamma table"}},
        GammaFailure{
            "BadGreen", true, u"Green", false, {kShort, u"ConvertXmlToSettings failed to parse green gamma table"}},
        GammaFailure{
            "BadBlue", true, u"Blue", false, {kShort, u"ConvertXmlToSettings failed to parse blue gamma table"}},
        GammaFailure{"NoGray", false, u"Gray", true, {u"ConvertXmlToSettings cannot find gray gamma table"}},
        GammaFailure{
            "BadGray", false, u"Gray", false, {kShort, u"ConvertXmlToSettings failed to parse gray gamma table"}}),
    [](const testing::TestParamInfo<GammaFailure>& info) { return std::string(info.param.name); });

using StreamMatrix = gammatest::LoggedSettings;

TEST_F(StreamMatrix, ReadsTheTwelveBitMatrix)
{
    ColourMatrix matrix{};
    ASSERT_TRUE(ReadStreamMatrix(&m_settings, ColourTables().Reader(), kStream, matrix));
    EXPECT_EQ(matrix, (ColourMatrix{0x400, 0, 0, 0, 0x400, 0, 0, 0, 0x400}));
}

TEST_F(StreamMatrix, MissingOrUnparsableMatrixEndsTheConversion)
{
    ColourMatrix matrix{};
    FakeDocument doc = ColourTables();
    doc.Remove(u"//Matrix/TwelveBitMatrix");
    EXPECT_FALSE(ReadStreamMatrix(&m_settings, doc.Reader(), kStream, matrix));
    EXPECT_EQ(Errors(), std::vector<std::u16string>{u"ConvertXmlToSettings failed to find 3x3 matrix"});

    // Drops the message of the first failure, so that the next comparison sees only those of the
    // second.
    m_log->Clear();
    // Eight items instead of nine, which the parser rejects for their length.
    doc.Set(u"//Matrix/TwelveBitMatrix", u"0x400 0x000 0x000 0x000 0x400 0x000 0x000 0x000");
    EXPECT_FALSE(ReadStreamMatrix(&m_settings, doc.Reader(), kStream, matrix));
    EXPECT_EQ(Errors(), (std::vector<std::u16string>{u"ParseMatrix failed because of wrong string length",
                                                     u"ConvertXmlToSettings failed to parse 3x3 matrix"}));
    // Covers both failures, since the same matrix was passed to each call.
    EXPECT_EQ(matrix, ColourMatrix{});
}

// One value per tone for the whole stream, as gray and line-art streams
// and colour streams without RGBChannel hold them.
FakeDocument SingleTone()
{
    FakeDocument doc;
    doc.Set(u"//Brightness/Range/Value", u"200")
        .Set(u"//Contrast/Range/Value", u"64")
        .Set(u"//GammaCorrection/Range/Value", u"2.5")
        .Set(u"//WhiteLevel/Range/Value", u"235")
        .Set(u"//BlackLevel/Range/Value", u"12");
    return doc;
}

void SetChannel(FakeDocument& doc, const std::u16string& name, const std::u16string& brightness,
                const std::u16string& contrast, const std::u16string& gamma)
{
    // For "Red" the brightness path becomes "//Brightness[@DependsOnValue='Red']/Range/Value".
    const std::u16string at = u"[@DependsOnValue='" + name + u"']/Range/Value";
    doc.Set(u"//Brightness" + at, brightness).Set(u"//Contrast" + at, contrast).Set(u"//GammaCorrection" + at, gamma);
}

// A colour stream with a Main tone and one tone for each channel. Green is neutral (128, 128,
// 1.0), and white and black levels are left out so that their defaults can be checked.
FakeDocument PerChannelTone()
{
    FakeDocument doc;
    doc.Set(u"//RGBChannel/Enum/Value", u"Main");
    SetChannel(doc, u"Main", u"150", u"100", u"2.0");
    SetChannel(doc, u"Red", u"200", u"10", u"0.5");
    SetChannel(doc, u"Green", u"128", u"128", u"1.0");
    SetChannel(doc, u"Blue", u"250", u"255", u"1.5");
    return doc;
}

void ExpectTone(const ToneValues& tone, int brightness, int contrast, double gamma)
{
    EXPECT_EQ(tone.brightness, brightness);
    EXPECT_EQ(tone.contrast, contrast);
    EXPECT_DOUBLE_EQ(tone.gamma, gamma);
}

TEST(StreamTone, OneToneServesAllChannelsOfGrayAndPlainColourStreams)
{
    // The colour pass has no RGBChannel and the gray pass has one; both must take the single
    // values for all three channels.
    for (const bool colour : {false, true}) {
        FakeDocument doc = SingleTone();
        // A gray stream ignores RGBChannel even when it carries one.
        if (!colour) doc.Set(u"//RGBChannel/Enum/Value", u"Main");
        StreamTone tone;
        ASSERT_EQ(ReadStreamToneValues(doc.Reader(), kStream, colour, tone), ToneReadResult::Read);
        for (const ToneValues& channel : tone.channels) ExpectTone(channel, 200, 64, 2.5);
        EXPECT_EQ(tone.whiteLevel, 235);
        EXPECT_EQ(tone.blackLevel, 12);
    }
}

TEST(StreamTone, ColourStreamWithRGBChannelCombinesMainWithEachChannel)
{
    StreamTone tone;
    // Brightness and contrast add up about the neutral 128, whereas gammas multiply: 2.0 * 0.5 =
    // 1.0 for red, 2.0 * 1.0 = 2.0 for green and 2.0 * 1.5 = 3.0 for blue. Blue contrast is 100 +
    // 255 - 128 = 227.
    ASSERT_EQ(ReadStreamToneValues(PerChannelTone().Reader(), kStream, true, tone), ToneReadResult::Read);
    ExpectTone(tone.channels[0], 222, 0, 1.0);    // 150 + 200 - 128; 100 + 10 - 128 held to 0
    ExpectTone(tone.channels[1], 150, 100, 2.0);  // a neutral channel leaves Main
    ExpectTone(tone.channels[2], 255, 227, 3.0);  // 150 + 250 - 128 held to 255
    EXPECT_EQ(tone.whiteLevel, 255) << "default without a WhiteLevel";
    EXPECT_EQ(tone.blackLevel, 0) << "default without a BlackLevel";
}

TEST(StreamTone, SingleValuesOutsideAByteAreHeldToIt)
{
    FakeDocument doc = SingleTone();
    // One value beyond each end of the byte range: 300 is held to 255 and -4 to 0.
    doc.Set(u"//Brightness/Range/Value", u"300").Set(u"//Contrast/Range/Value", u"-4");
    StreamTone tone;
    ASSERT_EQ(ReadStreamToneValues(doc.Reader(), kStream, false, tone), ToneReadResult::Read);
    ExpectTone(tone.channels[0], 255, 0, 2.5);
}

struct ToneFailure {
    const char* name;
    // Chooses the document to start from. The stream is read as colour in either case, so the
    // RGBChannel element in the document decides which paths are needed.
    bool perChannel;
    std::u16string removed;
    const char16_t* error;
};

class StreamToneFailures : public gammatest::LoggedSettings, public testing::WithParamInterface<ToneFailure> {};

TEST_P(StreamToneFailures, EndTheConversionAndLeaveTheTone)
{
    const ToneFailure& c = GetParam();
    FakeDocument doc = c.perChannel ? PerChannelTone() : SingleTone();
    doc.Remove(c.removed);
    StreamTone tone;
    // Marks the tone so that a partial result would be noticed.
    tone.channels[1].brightness = 7;
    // ReadStreamTone logs the message and returns a bool, whereas ReadStreamToneValues, used in
    // the tests above, takes no logger and returns a ToneReadResult.
    EXPECT_FALSE(ReadStreamTone(&m_settings, doc.Reader(), kStream, true, tone));
    EXPECT_EQ(Errors(), std::vector<std::u16string>{c.error});
    EXPECT_EQ(tone.channels[1].brightness, 7);
}

// The message names the kind of value but not the channel, so a missing Main brightness and a
// missing single brightness read the same in the log.
INSTANTIATE_TEST_SUITE_P(
    Documents, StreamToneFailures,
    testing::Values(ToneFailure{"NoBrightness", false, u"//Brightness/Range/Value",
                                u"ConvertXmlToSettings failed to find current Brightness value"},
                    ToneFailure{"NoContrast", false, u"//Contrast/Range/Value",
                                u"ConvertXmlToSettings failed to find current Contrast value"},
                    ToneFailure{"NoGamma", false, u"//GammaCorrection/Range/Value",
                                u"ConvertXmlToSettings failed to find current Gamma value"},
                    ToneFailure{"NoMainBrightness", true, u"//Brightness[@DependsOnValue='Main']/Range/Value",
                                u"ConvertXmlToSettings failed to find current Brightness value"},
                    ToneFailure{"NoGreenContrast", true, u"//Contrast[@DependsOnValue='Green']/Range/Value",
                                u"ConvertXmlToSettings failed to find current Contrast value"},
                    ToneFailure{"NoBlueGamma", true, u"//GammaCorrection[@DependsOnValue='Blue']/Range/Value",
                                u"ConvertXmlToSettings failed to find current Gamma value"}),
    [](const testing::TestParamInfo<ToneFailure>& info) { return std::string(info.param.name); });

}  // namespace
