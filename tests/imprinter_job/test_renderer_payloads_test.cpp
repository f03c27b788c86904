// The payloads of whole imprinter jobs composed with the test renderer
// (cells of 14 lines, advances of 8 dots), byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/device/engine_imprinter_records.h"
#include "driver/imprinter/impr_date_time_payload.h"
#include "driver/imprinter/imprinter_job_plan.h"
#include "driver/imprinter/separator_layout.h"
#include "tests/imprinter_job/imprinter_job_support.h"

namespace {

using imprjobtest::Hex;
using imprjobtest::HexOf;
using imprjobtest::TestRendererTest;
using imprjobtest::TextOnly;

using Bytes = std::vector<std::uint8_t>;

// The page setting as it goes out: the command layer turns its length
// big-endian.
Bytes PageSettingOnTheWire(Bytes record)
{
    const auto length = PrepareImprPageSetting(record);
    EXPECT_TRUE(length.has_value());
    record.resize(length.value_or(0));
    return record;
}

struct Positions {
    std::uint32_t counter, text, dateTime;
    bool operator==(const Positions&) const = default;
};

Positions PositionsOf(const ImprParameterRecord& record)
{
    return {record.Get(ImprParameterField::CounterPosition), record.Get(ImprParameterField::TextPosition),
            record.Get(ImprParameterField::DateTimePosition)};
}

Bytes Slice(const Bytes& bytes, std::size_t first, std::size_t count)
{
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                 bytes.begin() + static_cast<std::ptrdiff_t>(first + count));
}

// Only a text: the page setting of 9 bytes, the text's strip, the parameter
// record with the date and time and the text at T and the counter behind the
// text; no fonts.
TEST_F(TestRendererTest, TextOnlyJobAtZeroDegrees)
{
    const ImprinterJobPlan plan = PlanImprinterJob(TextOnly(u"A"));
    EXPECT_EQ(HexOf(PageSettingOnTheWire(plan.pageSetting)), HexOf(Hex("00 00 01 00 00 00 09 01 00")));
    EXPECT_FALSE(plan.digitFont.has_value());
    EXPECT_FALSE(plan.separatorFont.has_value());

    // N = 8 x 14 = 112 bytes: the 14 drawn lines, then zeros.
    Bytes expected = Hex("00 00 01 00 00 00 7B 00 00 00 00  00 00 00 00  41 00");
    for (int line = 3; line < 14; ++line) expected.insert(expected.end(), {0x80, 0x00});
    expected.resize(11 + 112, 0);
    EXPECT_EQ(HexOf(plan.printOut), HexOf(expected));

    EXPECT_EQ(plan.parameter.Get(ImprParameterField::CounterStart), 0u);
    EXPECT_EQ(plan.parameter.Get(ImprParameterField::CounterDigits), 0u);
    EXPECT_EQ(PositionsOf(plan.parameter), (Positions{600 + 12 * 14, 600, 600}));
    const auto wire = BuildImprParameterPayload(plan.parameter);
    EXPECT_EQ(HexOf(Bytes(wire.begin(), wire.end())),
              HexOf(Hex("00 00 01 00 00 00 27  00 00 00 00  00 00 00 00  00 00 03 00  00 00 02 58  00 00 02 58"
                        "  00 00 00 00 00 00 00 00 00 00 00 00")));
}

// Counter and date with a slash (mode 3), single page: flags 0x3F; the
// digits as ten cells with (width 8, pitch 14); the separator entries go out
// exchanged at 0 degrees.
TEST_F(TestRendererTest, CounterAndDateJobAtZeroDegrees)
{
    ImprinterParam param = TextOnly(u"Page");
    param.bSinglePage = true;
    param.bCounterPresent = true;
    param.llCounterStart = 0x100000007LL;  // only the low 32 bits go out
    param.byCounterDigits = 4;
    param.bDatePresent = true;
    param.strDateSeparator = u"/";
    param.byDateTimeMode = 3;
    const ImprinterJobPlan plan = PlanImprinterJob(param);

    EXPECT_EQ(HexOf(PageSettingOnTheWire(plan.pageSetting)), HexOf(Hex("00 00 01 00 00 00 08 3F")));

    ASSERT_TRUE(plan.digitFont.has_value());
    const Bytes& digits = *plan.digitFont;
    // Ld = 140, Wd = 8: N = min(1120, 1024).
    ASSERT_EQ(digits.size(), 29u + 1024);
    EXPECT_EQ(HexOf(Slice(digits, 0, 29)), HexOf(Hex("00 00 01 00 00 04 1D 00 00"
                                                     " 08 0E 08 0E 08 0E 08 0E 08 0E 08 0E 08 0E 08 0E 08 0E 08 0E")));
    for (int d = 0; d < 10; ++d) {
        // Digit d's code row is strip line 14 d + 2.
        const std::size_t at = 29 + 2 * (14 * static_cast<std::size_t>(d) + 2);
        if (at < digits.size()) {
            EXPECT_EQ(digits[at], '0' + d) << d;
        }
    }

    ASSERT_TRUE(plan.separatorFont.has_value());
    const Bytes& separators = *plan.separatorFont;
    // "//": widths 8, 8; length 28, so C = 14; N = 12 x 16 = 192.
    ASSERT_EQ(separators.size(), 21u + 192);
    EXPECT_EQ(HexOf(Slice(separators, 0, 21)),
              HexOf(Hex("00 00 01 00 00 00 D5 00 00  08 0E 08 0E 00 00 00 00 00 00 00 00")));
    EXPECT_EQ(separators[21 + 2 * 2], '/');
    EXPECT_EQ(separators[21 + 2 * 16], '/');

    // Ldt = 8 x 14 + 2 x 14 = 140; Lt = 4 x 14.
    EXPECT_EQ(plan.parameter.Get(ImprParameterField::CounterStart), 7u);
    EXPECT_EQ(plan.parameter.Get(ImprParameterField::CounterDigits), 4u);
    EXPECT_EQ(PositionsOf(plan.parameter), (Positions{600 + 140 * 12 + 56 * 12, 600 + 140 * 12, 600}));
    EXPECT_EQ(plan.printOut.size(), 11u + 8 * 56);
}

// The flags byte and the separator text by the date and time mode.
TEST_F(TestRendererTest, FlagsAndSeparatorTextByMode)
{
    const struct {
        bool date, time;
        const char16_t* dateSeparator;
        const char16_t* timeSeparator;
        BYTE mode;
        std::uint8_t flags;
        std::size_t separatorBytes;  // strip bytes sent: 12 x 8 per character
    } cases[] = {
        {true, false, u"", u"", 0, 0x09, 0},
        {false, true, u"", u"", 1, 0x19, 0},
        {true, true, u"", u"", 2, 0x29, 0},
        {true, false, u"-", u"", 3, 0x39, 192},
        {false, true, u"", u":", 4, 0x49, 192},
        {true, true, u"/", u":", 5, 0x59, 256},  // five characters: 480, held to 256
        {true, true, u"", u":", 5, 0x59, 256},   // " ::"
        {true, false, u"", u"", 6, 0x09, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ImprinterParam param = TextOnly(u"X");
        param.bDatePresent = c.date;
        param.bTimePresent = c.time;
        param.strDateSeparator = c.dateSeparator;
        param.strTimeSeparator = c.timeSeparator;
        param.byDateTimeMode = c.mode;
        const ImprinterJobPlan plan = PlanImprinterJob(param);
        EXPECT_EQ(plan.pageSetting.back(), 0);
        EXPECT_EQ(plan.pageSetting[7], c.flags);
        ASSERT_TRUE(plan.separatorFont.has_value());
        EXPECT_EQ(plan.separatorFont->size(), 21 + c.separatorBytes);
    }
    EXPECT_EQ(SeparatorTextFor(5, "/", ":"), "// ::");
    EXPECT_EQ(SeparatorTextFor(5, "", ":"), " ::");
    EXPECT_EQ(SeparatorTextFor(3, "", ":"), "");
}

// The glyph entries and the date and time length by mode, at 0 degrees
// (grown by the cell C) and at 90 degrees (grown by the widths).
TEST(SeparatorLayout, EntriesAndDateTimeLengthByMode)
{
    const SeparatorWidths w{5, 6, 7, 8, 9, 0, 0, 0};
    const DWORD ls = 50;  // C = 50 / 5 = 10
    const LONG pitch = 14, width = 8;
    using E = SeparatorGlyphEntries;
    const struct {
        BYTE mode;
        bool date, time;
        LONG rotation;
        E entries;
        LONG length;
    } cases[] = {
        {3, true, false, 0, E{{{10, 5}, {10, 6}}}, 8 * 14 + 20},
        {3, true, false, 90, E{{{10, 5}, {10, 6}}}, 8 * 8 + 11},
        {0, false, false, 0, E{}, 8 * 14},
        {4, false, true, 180, E{{{}, {}, {}, {10, 5}, {10, 6}}}, 6 * 14 + 20},
        {1, false, false, 270, E{}, 6 * 8},
        {5, true, true, 0, E{{{10, 5}, {10, 6}, {10, 7}, {10, 5}, {10, 6}}}, 14 * 14 + 30 + 20},
        {5, false, true, 270, E{{{}, {}, {10, 5}, {10, 8}, {10, 9}}}, 14 * 8 + 5 + 17},
        {2, false, false, 90, E{{{}, {}, {10, 5}}}, 14 * 8 + 5},
        {7, true, true, 0, E{}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 1000 + c.rotation);
        const SeparatorLayout layout = LayOutSeparators(c.mode, c.rotation, c.date, c.time, w, ls, pitch, width);
        EXPECT_EQ(layout.entries, c.entries);
        EXPECT_EQ(layout.lDateTimeLength, c.length);
    }
    // No drawn separator: C = 0.
    const SeparatorLayout none = LayOutSeparators(3, 0, true, false, SeparatorWidths{}, 28, pitch, width);
    EXPECT_EQ(none.entries[0], (SeparatorGlyphEntry{0, 0}));
    EXPECT_EQ(none.lDateTimeLength, 8 * 14);
}

// Orientation codes and the order of the fields on the page by rotation.
TEST_F(TestRendererTest, OrientationAndPositionsByRotation)
{
    const struct {
        LONG rotation;
        std::uint8_t orientation;
        const char* composed;  // the text drawn: its blanks
    } cases[] = {{0, 0, "AB"}, {90, 2, " AB"}, {180, 1, "AB"}, {270, 3, "AB "}, {45, 0, "AB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        ImprinterParam param = TextOnly(u"AB", c.rotation);
        param.bCounterPresent = true;
        param.byCounterDigits = 3;
        param.bDatePresent = true;
        param.byDateTimeMode = 0;
        const ImprinterJobPlan plan = PlanImprinterJob(param);
        ASSERT_TRUE(plan.digitFont.has_value());
        ASSERT_TRUE(plan.separatorFont.has_value());
        EXPECT_EQ((*plan.digitFont)[7], c.orientation);
        EXPECT_EQ((*plan.separatorFont)[7], c.orientation);

        const bool upright = c.rotation != 90 && c.rotation != 270;
        const std::uint32_t textLines = upright ? 2 * 14 : 8 * static_cast<std::uint32_t>(std::strlen(c.composed));
        EXPECT_EQ(plan.printOut.size(), 11 + 8 * textLines);
        const std::uint32_t pitch = upright ? 14 : 8;              // Ld / 10
        const std::uint32_t dateTime = 8 * (upright ? pitch : 8);  // mode 0: 8 digits
        Positions expected{};
        switch (c.rotation) {
        case 0:
        case 270: expected = {600 + 12 * dateTime + 12 * textLines, 600 + 12 * dateTime, 600}; break;
        case 90:
        case 180: expected = {600, 600 + 3 * pitch * 12, 600 + 3 * pitch * 12 + 12 * textLines}; break;
        default: expected = {0, 0, 0}; break;
        }
        EXPECT_EQ(PositionsOf(plan.parameter), expected);
    }
}

// Neither a blank nor strip bytes for an empty text: the print-out is its
// 11-byte head.
TEST_F(TestRendererTest, EmptyTextSendsTheBarePrintOut)
{
    for (const LONG rotation : {0, 90, 270}) {
        ImprinterParam param = TextOnly(u"", rotation);
        param.bCounterPresent = true;
        param.byCounterDigits = 2;
        param.bTimePresent = true;
        param.byDateTimeMode = 1;
        const ImprinterJobPlan plan = PlanImprinterJob(param);
        EXPECT_EQ(HexOf(plan.printOut), HexOf(Hex("00 00 01 00 00 00 0B 00 00 00 00"))) << rotation;
    }
}

// The strip a long text at 0 degrees sends: as many bytes as its width
// times its length, the lines past the surface as zeros.
TEST_F(TestRendererTest, LongTextPrintOutKeepsItsLengthBehindTheDrawnLines)
{
    const ImprinterJobPlan plan = PlanImprinterJob(TextOnly(std::u16string(100, u'M')));
    const std::size_t n = 8 * 100 * 14;
    ASSERT_EQ(plan.printOut.size(), 11 + n);
    EXPECT_EQ(HexOf(Slice(plan.printOut, 0, 7)), HexOf(Hex("00 00 01 00 00 2B CB")));
    EXPECT_EQ(plan.printOut[11 + 2 * (14 * 72 + 2)], 'M');  // the last cell wholly on the surface
    for (std::size_t i = 11 + 2 * 1024; i < plan.printOut.size(); ++i) ASSERT_EQ(plan.printOut[i], 0) << i;
}

TEST(ImprDateTimePayload, LocalTimeFieldByField)
{
    SYSTEMTIME time{};
    time.wYear = 2024;
    time.wMonth = 3;
    time.wDay = 5;
    time.wHour = 14;
    time.wMinute = 7;
    time.wSecond = 9;
    const auto payload = BuildImprDateTimePayload(time);
    EXPECT_EQ(HexOf(Bytes(payload.begin(), payload.end())), HexOf(Hex("00 00 01 00 00 00 0E 07 E8 03 05 0E 07 09")));
}

}  // namespace
