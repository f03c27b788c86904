// A whole scan with the post-imprinter: a J82 that announces one, a
// supported-settings document with an imprinter item, the imprinter's
// settings chosen through the current settings, and the payloads the
// engine took, in order and byte for byte (the test glyph renderer makes
// every strip predictable: cells of 14 dot lines, advances of 8 dots, the
// code of each character in the cell's third line, dots 0 and 1 below it
// for a bold font).
#include <cstdio>
#include <sstream>
#include <tuple>

#include "driver/common/xml_resources.h"
#include "driver/device/engine_opcodes.h"
#include "driver/scanner_lld.h"
#include "driver/settings/imprinter_identity_cache.h"
#include "driver/settings/supported_settings_resource.h"
#include "platform/base/bstr.h"
#include "platform/base/resources.h"
#include "platform/base/wide_string.h"
#include "tests/common/feeder/feeder_sheets.h"
#include "tests/common/gdi/gdi_surface.h"
#include "tests/scan_pipeline/command_sequence.h"
#include "tests/scan_pipeline/pipeline_fixture.h"

namespace pipelinetest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// The number under which the test's supported-settings document is found.
constexpr unsigned kImprinterDocumentResource = 9110;

struct ImprinterChoice {
    bool set = false;
    std::u16string text;
    std::u16string counterStart = u"0";
    std::u16string counterDigits = u"1";
    std::u16string topOffset = u"0";
    std::u16string pages = u"0";
    std::u16string cleaning = u"Off";
    std::u16string rotation = u"90";
    std::u16string fontType = u"0";
    std::u16string fontStyle = u"Proportional";
};

std::u16string EnumOf(std::initializer_list<const char16_t*> values, const std::u16string& current)
{
    std::u16string xml = u"<Enum>";
    bool first = true;
    for (const char16_t* value : values) {
        xml += u"<Value";
        if (value == current) xml += u" IsCurrent=\"true\"";
        if (first) xml += u" IsDefault=\"true\"";
        xml += u">" + std::u16string(value) + u"</Value>";
        first = false;
    }
    return xml + u"</Enum>";
}

std::u16string RangeOf(const char16_t* minimum, const char16_t* maximum, const char16_t* step,
                       const std::u16string& value)
{
    return u"<Range><Value Minimum=\"" + std::u16string(minimum) + u"\" Maximum=\"" + maximum + u"\" Step=\"" + step +
           u"\">" + value + u"</Value></Range>";
}

// The Imprinters element: one imprinter item with every element the
// settings model reads.
std::u16string ImprintersElement(const ImprinterChoice& c)
{
    return u"<Imprinters xmlns=\"\"><List><Item Name=\"Imprinter\" ID=\"PostImprinter\"" +
           std::u16string(c.set ? u" IsSet=\"true\"" : u"") + u">" + u"<PrinterEscString>" + c.text +
           u"</PrinterEscString>" + u"<PrinterMode>" + EnumOf({u"0", u"1"}, u"0") + u"</PrinterMode>" + u"<TopOffset>" +
           RangeOf(u"0", u"10", u"0.5", c.topOffset) + u"</TopOffset>" + u"<CounterStart>" +
           RangeOf(u"0", u"99999999", u"1", c.counterStart) + u"</CounterStart>" + u"<Pages>" +
           RangeOf(u"0", u"1", u"1", c.pages) + u"</Pages>" + u"<Cleaning>" + EnumOf({u"Off", u"On"}, c.cleaning) +
           u"</Cleaning>" + u"<FontRotations>" + EnumOf({u"90", u"0", u"180", u"270"}, c.rotation) +
           u"</FontRotations>" + u"<FontType>" + EnumOf({u"0", u"1", u"2", u"3"}, c.fontType) + u"</FontType>" +
           u"<FontStyle>" + EnumOf({u"Proportional", u"Fixed"}, c.fontStyle) + u"</FontStyle>" + u"<CounterDigits>" +
           RangeOf(u"1", u"8", u"1", c.counterDigits) + u"</CounterDigits>" + u"</Item></List></Imprinters>";
}

// `document` with its Imprinters element replaced, or added at the end of
// the scanner when it has none.
std::u16string WithImprinters(std::u16string document, const ImprinterChoice& choice)
{
    const std::u16string element = ImprintersElement(choice);
    const size_t start = document.find(u"<Imprinters");
    if (start != std::u16string::npos) {
        const std::u16string endTag = u"</Imprinters>";
        const size_t end = document.find(endTag, start);
        return document.replace(start, end + endTag.size() - start, element);
    }
    const size_t end = document.rfind(u"</Scanner>");
    return document.insert(end, element);
}

// The document of resource 110 with an imprinter item that is not set,
// registered once for the process as an XML resource of this module.
void RegisterImprinterDocument()
{
    static const Bytes resource = [] {
        BSTR text = nullptr;
        std::u16string document;
        if (GetXMLfromResources(DriverModuleHandle(), &text, IDR_XML_SUPPORTED_SETTINGS)) document = text;
        SysFreeString(text);
        document = WithImprinters(document, ImprinterChoice{});
        Bytes bytes = {0xFF, 0xFE};
        for (char16_t c : document)
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c >> 8)});
        bytes.insert(bytes.end(), {0, 0});
        return bytes;
    }();
    static const bool registered = [] {
        static const char anchor = 0;
        platform::RegisterModuleResource(&anchor, u"XML", kImprinterDocumentResource, resource.data(), resource.size());
        return true;
    }();
    (void)registered;
}

sim::ModelProfile ImprinterProfile()
{
    sim::ModelProfile profile = sim::J82Profile();
    profile.imprinter = true;  // the second-generation identity announces it
    profile.imprinterValues.inquiryValue = 0x01020304;
    profile.imprinterValues.printedCount = 4321;
    profile.imprinterValues.nvmCount = 98765;
    return profile;
}

// The framing of every imprinter payload: format 1 and the total length.
Bytes Framed(const Bytes& body)
{
    const std::uint32_t length = static_cast<std::uint32_t>(7 + body.size());
    Bytes bytes = {0,
                   0,
                   1,
                   static_cast<std::uint8_t>(length >> 24),
                   static_cast<std::uint8_t>(length >> 16),
                   static_cast<std::uint8_t>(length >> 8),
                   static_cast<std::uint8_t>(length)};
    // Reserved first: without it g++ 12 at -O3 falsely reports the inlined
    // insert's copy as out of bounds (-Warray-bounds).
    bytes.reserve(length);
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// The dot lines of a text drawn upright by the test renderer in a bold
// font, one cell of 14 lines a character, zeros behind them up to `size`
// bytes.
Bytes BoldStrip(const std::string& text, size_t size)
{
    Bytes strip;
    for (char c : text) {
        strip.insert(strip.end(), {0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(c), 0x00});
        for (int line = 3; line < 14; ++line) strip.insert(strip.end(), {0xC0, 0x00});
    }
    strip.resize(size, 0);
    return strip;
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// "00 0e 07" -> {0x00, 0x0E, 0x07}.
Bytes Hex(const std::string& text)
{
    Bytes bytes;
    std::istringstream in(text);
    std::string item;
    while (in >> item) bytes.push_back(static_cast<std::uint8_t>(std::stoul(item, nullptr, 16)));
    return bytes;
}

std::string HexOf(const Bytes& bytes)
{
    std::string text;
    char item[4];
    for (const std::uint8_t b : bytes) {
        std::snprintf(item, sizeof item, "%02X ", b);
        text += item;
    }
    return text;
}

std::tuple<int, int, int, int, int, int> TimeOf(const SYSTEMTIME& t)
{
    return {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
}

class ImprinterScan : public PipelineTest {
protected:
    ImprinterScan() : PipelineTest(ImprinterProfile()) {}

    void SetUp() override
    {
        RegisterImprinterDocument();
        SetSupportedSettingsResource(kImprinterDocumentResource);
        PipelineTest::SetUp();
    }
    void TearDown() override
    {
        PipelineTest::TearDown();
        SetSupportedSettingsResource(IDR_XML_SUPPORTED_SETTINGS);
    }

    // Opens a simplex raw colour scan and chooses the imprinter's settings
    // in the current settings.
    void OpenWithImprinter(const ImprinterChoice& choice)
    {
        j82scan::ScanOptions options;
        options.source = j82scan::ScanOptions::Source::Simplex;
        options.resolution = 200;
        options.jpeg = false;
        Open(options);
        DWORD result = 0;
        WithDriver([&](CScannerLLD& driver) {
            BSTR supported = driver.Settings()->GetSupported();
            const std::u16string document = WithImprinters(supported != nullptr ? supported : u"", choice);
            SysFreeString(supported);
            result = driver.Settings()->SetCurrent(document.c_str());
        });
        ASSERT_EQ(result, 0u);
    }

    // The imprinter's SENDs with the commands they stand between.
    Lines ImprinterTimeline() const
    {
        Lines lines;
        for (const std::string& line : Describe(CommandsOf(SimLog()))) {
            if (line.rfind("SEND imprinter", 0) == 0 || line == "SET WINDOW" || line.rfind("RELEASE UNIT", 0) == 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    // The payloads of the SENDs of a data type, in order.
    std::vector<Bytes> Payloads(int dataType) const
    {
        std::vector<Bytes> payloads;
        for (const LoggedCommand& c : CommandsOf(SimLog())) {
            if (c.command.opcode == AVOP_SEND_NEW && DataTypeOf(c) == dataType) payloads.push_back(c.dataOut);
        }
        return payloads;
    }
    Bytes FirstPayload(int dataType) const
    {
        const std::vector<Bytes> payloads = Payloads(dataType);
        return payloads.empty() ? Bytes{} : payloads.front();
    }

    j82test::ScopedTestRenderer renderer{true};
};

// The date escape with a slash, the text and the counter: the counter, the
// date (mode 3) and the text, at 0 degrees in the fixed bold font.
ImprinterChoice BatchCounterAndDate(const std::u16string& pages, const std::u16string& cleaning)
{
    ImprinterChoice c;
    c.set = true;
    c.text = u"{#d/}Batch{#0b}";
    c.counterStart = u"1000";
    c.counterDigits = u"6";
    c.topOffset = u"0.5";
    c.pages = pages;
    c.cleaning = cleaning;
    c.rotation = u"0";
    c.fontType = u"1";
    c.fontStyle = u"Fixed";
    return c;
}

// clang-format off
// One imprinter job, in the order it goes out.
const Lines kJob = {
    "SEND imprinter page setting",
    "SEND imprinter digit font",
    "SEND imprinter print-out data",
    "SEND imprinter date and time",
    "SEND imprinter separator font",
    "SEND imprinter parameter",
};
// clang-format on

Lines Timeline(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

struct JobCase {
    const char* name;
    const char16_t* pages;
    const char16_t* cleaning;
    Bytes pageSetting;      // the job's
    Bytes lastPageSetting;  // the last one the engine took
    Lines timeline;
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class ImprinterJob : public ImprinterScan, public testing::WithParamInterface<JobCase> {};

TEST_P(ImprinterJob, EveryWindowCarriesTheJobAndTheEngineTakesItsPayloads)
{
    OpenWithImprinter(BatchCounterAndDate(GetParam().pages, GetParam().cleaning));
    j82test::RefillFeeder(device.Engine(), {.count = 2, .lengthMils = 1000});
    Lock();
    ClearLog();
    SYSTEMTIME before{};
    GetLocalTime(&before);
    const std::vector<Chunk> chunks = ReadBatch(0x80000);
    SYSTEMTIME after{};
    GetLocalTime(&after);
    ASSERT_TRUE(chunks.back().ok) << chunks.back().result;
    ASSERT_EQ(chunks.back().boundary, 6u);

    const Lines timeline = ImprinterTimeline();
    EXPECT_EQ(timeline, GetParam().timeline) << "sent:\n" << Joined(timeline);
    // Nothing is left printing into the next batch.
    EXPECT_FALSE(device.Engine().State().imprinter.enabled);
    EXPECT_FALSE(device.Engine().State().imprinter.printing);

    // Flags 0x3F: always 1, the counter, the date, mode 3.
    const std::vector<Bytes> pageSettings = Payloads(AVDT_IMPR_PAGE_SETTING);
    ASSERT_FALSE(pageSettings.empty());
    EXPECT_EQ(HexOf(pageSettings.front()), HexOf(GetParam().pageSetting));
    EXPECT_EQ(HexOf(pageSettings.back()), HexOf(GetParam().lastPageSetting));
    // The ten digits: (average width 8, pitch 14) each, then the first
    // 1024 bytes of their strip of 140 lines.
    Bytes digitEntries = {0x00, 0x00};  // orientation 0
    for (int i = 0; i < 10; ++i) digitEntries.insert(digitEntries.end(), {8, 14});
    EXPECT_EQ(HexOf(FirstPayload(AVDT_IMPR_DIGIT_FONT)),
              HexOf(Framed(Concat({digitEntries, BoldStrip("0123456789", 1024)}))));
    // The text "Batch": width 8 times 70 lines of its strip.
    EXPECT_EQ(HexOf(FirstPayload(AVDT_IMPR_PRINT_OUT_DATA)),
              HexOf(Framed(Concat({{0, 0, 0, 0}, BoldStrip("Batch", 8 * 70)}))));
    // The date separator twice: two entries of (width 8, 14 lines) after
    // the exchange at 0 degrees, then 12 times the 16 dots of width.
    EXPECT_EQ(HexOf(FirstPayload(AVDT_IMPR_SEPARATE_FONT)),
              HexOf(Framed(Concat({{0x00, 0x00, 8, 14, 8, 14, 0, 0, 0, 0, 0, 0, 0, 0}, BoldStrip("//", 12 * 16)}))));
    // Counter 1000 of 6 digits; the date at T = 600, the text after the
    // date's 140 lines (600 + 140 x 12), the counter after the text's 70.
    EXPECT_EQ(HexOf(FirstPayload(AVDT_IMPR_PARAMETER)),
              HexOf(Hex("00 00 01 00 00 00 27  00 00 03 E8  00 00 00 06  00 00 0C 30  00 00 08 E8  00 00 02 58"
                        "  00 00 00 00 00 00 00 00 00 00 00 00")));
    // The local time of the job's set-up.
    const Bytes date = FirstPayload(AVDT_IMPR_DATE_TIME);
    ASSERT_EQ(date.size(), 14u);
    EXPECT_EQ(Bytes(date.begin(), date.begin() + 7), (Bytes{0, 0, 1, 0, 0, 0, 14}));
    const std::tuple<int, int, int, int, int, int> sent = {
        date[7] << 8 | date[8], date[9], date[10], date[11], date[12], date[13]};
    EXPECT_LE(TimeOf(before), sent);
    EXPECT_LE(sent, TimeOf(after));

    // What the engine holds at the end: the last job's parameters.
    EXPECT_EQ(device.Engine().State().imprinter.parameter, FirstPayload(AVDT_IMPR_PARAMETER));
}

// The end of a page resets the 9-byte page setting with its own 8 bytes.
const Bytes kPageSettingReset = Hex("00 00 01 00 00 00 08 00");

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    PageSettings, ImprinterJob,
    testing::Values(
        // Without the single-page setting every page end stops the
        // imprinter and resets its page setting, so every window starts it.
        JobCase{"EveryPageStopped", u"0", u"Off",
                Hex("00 00 01 00 00 00 09 3F 00"),
                kPageSettingReset,
                Timeline({
                    kJob,
                    {"SEND imprinter start 1",
                     "SEND imprinter enable 1",
                     "SET WINDOW",
                     "SEND imprinter enable 0",       // the page end: disable,
                     "SEND imprinter start 2",        // stop,
                     "SEND imprinter page setting",   // the page setting's reset,
                     "RELEASE UNIT 0"},               // the scan unit
                    kJob,
                    {"SEND imprinter start 1",
                     "SEND imprinter enable 1",
                     "SET WINDOW",
                     "SEND imprinter enable 0",
                     "SEND imprinter start 2",
                     "SEND imprinter page setting",
                     "RELEASE UNIT 0",
                     "RELEASE UNIT 2"},               // the batch end
                })},
        // With it the imprinter runs on: started by the first window, the
        // next window's start is left out, and the batch's end stops it; the
        // head is cleaned before every job.
        JobCase{"SinglePageWithCleaning", u"1", u"On",
                Hex("00 00 01 00 00 00 08 3F"),
                Hex("00 00 01 00 00 00 08 3F"),
                Timeline({
                    {"SEND imprinter cleaning"},
                    kJob,
                    {"SEND imprinter start 1",
                     "SEND imprinter enable 1",
                     "SET WINDOW",
                     "RELEASE UNIT 0",
                     "SEND imprinter cleaning"},
                    kJob,
                    {"SET WINDOW",
                     "RELEASE UNIT 0",
                     "RELEASE UNIT 2",
                     "SEND imprinter enable 0",       // the batch end stops
                     "SEND imprinter start 2"},       // the running imprinter
                })}),
    [](const testing::TestParamInfo<JobCase>& info) { return info.param.name; });
// clang-format on

// The open reads the imprinter's three blocks and keeps them for the
// imprinter job; the settings object has the device's friendly name.
TEST_F(ImprinterScan, TheOpenKeepsTheImprintersBlocksAndTheFriendlyName)
{
    Open(j82scan::ScanOptions{});
    ImprinterIdentity identity;
    ASSERT_TRUE(GetCachedImprinterIdentity(identity));
    EXPECT_EQ(identity.inquiry.Get(DWordField{14}), 0x01020304u);
    EXPECT_EQ(identity.info.Get(DWordField{3}), 4321u);
    EXPECT_EQ(identity.nvram.Get(DWordField{17}), 98765u);
    WithDriver([&](CScannerLLD& driver) {
        EXPECT_EQ(driver.Settings()->FriendlyName(), platform::Utf16ToUtf8(driver.FriendlyName()));
        EXPECT_FALSE(driver.Settings()->FriendlyName().empty());
    });
}

// The same scanner and document with the imprinter item left unset: no
// payload reaches the engine.
TEST_F(ImprinterScan, AnUnsetImprinterItemSendsNothingToTheImprinter)
{
    ImprinterChoice choice = BatchCounterAndDate(u"0", u"On");
    choice.set = false;
    OpenWithImprinter(choice);
    j82test::RefillFeeder(device.Engine(), {.count = 1, .lengthMils = 1000});
    Lock();
    ClearLog();
    const std::vector<Chunk> chunks = ReadBatch(0x80000);
    ASSERT_TRUE(chunks.back().ok) << chunks.back().result;
    EXPECT_EQ(ImprinterTimeline(), (Lines{"SET WINDOW", "RELEASE UNIT 0", "RELEASE UNIT 2"}));
}

}  // namespace
}  // namespace pipelinetest
