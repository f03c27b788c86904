// raw_Control: every row of the dispatch's table over the fake driver, the
// table against the HAL's and the driver's headers of codes, the control
// word and the codes whose arguments need more than the common rule.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <span>
#include <sstream>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "hal/api/hal_results.h"
#include "hal/service/pyr_hal_scanner_base.h"
#include "platform/files/windows_path.h"
#include "platform/sync/file_mappings.h"
#include "platform/sync/sync.h"
#include "tests/common/recording_log.h"
#include "tests/hal_service/hal_fixture.h"
#include "tests/hal_service/raster_doubles.h"

// A row in a failure's message: by its code.
static void PrintTo(const HalControlRow& row, std::ostream* os) { *os << "code " << row.code; }

namespace j82test {
namespace {

using fake_lld::CallsOf;

// The tests below take their rows from the dispatch itself, so a row added to its table is run by
// ControlTable without a change here, and the header tests then demand a constant of the same name
// and number for it.
const std::span<const HalControlRow> kRows = CPYRHALScannerBase::ControlCodes();

// The answers of the handlers that answer for themselves. Every other code
// answers S_OK, 12 when the driver fails, and 170 to the driver's in-use
// error when its row says so.
struct OwnAnswer {
    DWORD code;
    HRESULT onSuccess;
    // Answer to the driver's error 1, and also to its in-use error when the row has no
    // inUseAnswer. The last entries of the table below hold the same value twice, because their
    // result does not depend on what the fake driver answers.
    HRESULT onFailure;
};
const OwnAnswer kOwnAnswers[] = {
    {PYRHAL_CC_OPEN, S_OK, E_FAIL},
    {PYRHAL_CC_CLOSE, S_OK, E_FAIL},
    // No raster-block class is registered here; "<In/>" names no mapping.
    {PYRHAL_CC_ALLOCATE_RBLOCKS, REGDB_E_CLASSNOTREG, REGDB_E_CLASSNOTREG},
    {PYRHAL_CC_ALLOCATEVBUFF, E_INVALIDARG, E_INVALIDARG},
    {PYRHAL_CC_RELEASEVBUFF, E_INVALIDARG, E_INVALIDARG},
};

// Looks for the code among the handlers' own answers first; otherwise the common rule holds. A row
// with driver code 0 expects S_OK on failure too, since there is no driver call that could be
// refused.
OwnAnswer AnswersOf(const HalControlRow& row)
{
    for (const OwnAnswer& own : kOwnAnswers)
        if (own.code == row.code) return own;
    return {row.code, S_OK, row.driverCode != 0 ? kHalDriverFailed : S_OK};
}

// The input buffer the driver receives for the VARIANTs the test sends
// with each argument shape (an optional firmware image is left out here;
// WriteFirmwareSendsTheImageOfAByteArray sends one).
size_t SizeInOf(HalControlArgs args)
{
    // The sizes follow from the values ControlTable::Send fills in: the DWORD 7 takes 4 bytes,
    // llVal takes 8, the array {1, 2, 3} takes 3. VariantIn hands over the whole VARIANT, 24 bytes
    // in a 64-bit build, although its value is a two-byte 5. Change a value's type or length there
    // and this table must follow.
    switch (args) {
    case HalControlArgs::DwordIn:
    case HalControlArgs::OptionalDwordIn:
    case HalControlArgs::DwordInOut: return 4;
    case HalControlArgs::I8In: return 8;
    case HalControlArgs::VariantIn: return 24;
    case HalControlArgs::ByteArrayIn: return 3;
    case HalControlArgs::None:
    case HalControlArgs::DwordOut:
    case HalControlArgs::OptionalByteArrayIn: return 0;
    }
    return 0;
}

// Failure and InUse both make the driver call fail; they differ only in the number inside the
// error document, 1 against LLD_ERR_IN_USE.
enum class DriverAnswer { Success, Failure, InUse };

class ControlTable : public HalScannerTest, public testing::WithParamInterface<HalControlRow> {
protected:
    // Sends the row's code, with the scanner open, against a driver that
    // answers as told; the calls the code made are in the journal.
    HRESULT Send(const HalControlRow& row, DriverAnswer answer)
    {
        // Send runs up to three times in one test. The refusal set by the run before has to go
        // first: for the open's own row it would otherwise make the preparing open below fail.
        fake_lld::Reset();
        auto scanner = MakeScanner();
        // This open meets the default answer, as the refusal is set only afterwards, so the row of
        // PYRHAL_CC_OPEN sends a second open on an open scanner. E_UNEXPECTED is no answer any row
        // expects, so a failed preparation shows as a mismatch and is not taken for the row's
        // result.
        if (Control(*scanner, PYRHAL_CC_OPEN) != S_OK) return E_UNEXPECTED;
        // Takes the preparing open out of the journal; without this a row that has no driver code
        // could not be checked for having sent nothing.
        fake_lld::ClearCalls();
        if (answer != DriverAnswer::Success && row.driverCode != 0) {
            fake_lld::ControlAnswer refused;
            refused.succeed = false;
            refused.error = fake_lld::ErrorDocument(answer == DriverAnswer::InUse ? LLD_ERR_IN_USE : 1);
            fake_lld::SetAnswer(row.driverCode, refused);
        }
        VARIANT in{};
        VARIANT out{};
        // Pass-through reads numbers from its text; the leading zero asks for no output, so no
        // array is built. The other codes get an element that names nothing, which is why the two
        // buffer codes are expected to answer E_INVALIDARG.
        const char16_t* xmlIn = row.code == PYRHAL_CC_PASS_THROUGH ? u"0x00000000 0x00000000 0x00000000 " : u"<In/>";
        switch (row.args) {
        case HalControlArgs::None:
        case HalControlArgs::OptionalByteArrayIn: break;
        case HalControlArgs::DwordIn:
        case HalControlArgs::OptionalDwordIn: in = Dword(7); break;
        // The output VARIANT must arrive with a 32-bit type already set: an empty one is refused
        // with E_INVALIDARG before the driver is called.
        case HalControlArgs::DwordOut: out = Dword(0); break;
        case HalControlArgs::DwordInOut:
            in = Dword(7);
            out = Dword(0);
            break;
        case HalControlArgs::I8In:
            in.vt = VT_I8;
            in.llVal = 0x0102030405060708LL;
            break;
        case HalControlArgs::ByteArrayIn: in = ByteArray({1, 2, 3}); break;
        case HalControlArgs::VariantIn:
            in.vt = VT_UI2;
            in.uiVal = 5;
            break;
        }
        BSTR xmlOut = nullptr;
        const HRESULT hr = Control(*scanner, static_cast<LONG>(row.code), xmlIn, &xmlOut, &in, &out);
        SysFreeString(xmlOut);
        VariantClear(&in);
        VariantClear(&out);
        // Copied before the scanner is destroyed, so that a driver call made by its destruction
        // cannot become the last entry, which the test takes for the row's own call.
        m_calls = fake_lld::ControlCalls();
        scanner.reset();
        return hr;
    }

    std::vector<fake_lld::ControlCall> m_calls;
};

// Runs the row against a driver that succeeds, then one that fails, then one in use, each time
// with a fresh scanner. A row without a driver code ends after the first run, once it is shown
// that nothing was sent.
TEST_P(ControlTable, SendsItsDriverCodeWithItsDataAndAnswersByTheHalsRules)
{
    const HalControlRow& row = GetParam();
    const OwnAnswer answers = AnswersOf(row);
    EXPECT_EQ(Send(row, DriverAnswer::Success), answers.onSuccess);
    if (row.driverCode == 0) {
        EXPECT_TRUE(m_calls.empty());
        return;
    }
    ASSERT_FALSE(m_calls.empty());
    // The last call is the one compared, so a handler may make other driver calls before the one
    // its row names.
    const fake_lld::ControlCall& call = m_calls.back();
    EXPECT_EQ(call.code, row.driverCode);
    // The device handle goes with the driver's device codes only.
    const bool deviceCode = (row.driverCode & PYRLLD_CCF_DEVICE) != 0;
    EXPECT_EQ(call.handle, deviceCode ? reinterpret_cast<void*>(fake_lld::kHandle) : nullptr);
    EXPECT_EQ(call.xmlInGiven, row.xmlIn);
    EXPECT_EQ(call.xmlOutGiven, row.xmlOut);
    EXPECT_EQ(call.sizeIn, SizeInOf(row.args));
    // The place for the error document has to be given on each call, because that document is what
    // tells the in-use error from any other failure.
    EXPECT_TRUE(call.errorGiven);

    {
        // A driver failure leaves the code's error trace unless its row
        // says not (the open and the close trace theirs in words of their
        // own).
        InstalledRecordingLog log;
        // The level is set through the class and not through the log object, so it is put back to
        // 0 by hand after the run; the log's end alone is not relied on for that.
        RecordingLog::SetLevel(u"CPYRHALScannerBase Interface", LOG_ERROR);
        EXPECT_EQ(Send(row, DriverAnswer::Failure), answers.onFailure);
        RecordingLog::SetLevel(u"CPYRHALScannerBase Interface", 0);
        if (row.code != PYRHAL_CC_OPEN && row.code != PYRHAL_CC_CLOSE) {
            const std::u16string line = std::u16string(row.name) + u" Failed: \"" + fake_lld::ErrorDocument(1) + u"\"";
            // An equality, so it checks both ways: a row with traceFailure must leave the line,
            // and a row without it must not. For the status code the line is PYRHAL_CC_STATUS
            // Failed: followed by the error document in quotes.
            EXPECT_EQ(log->Contains(line), row.traceFailure);
        }
    }
    // The open shows the difference: error 1 gives its own E_FAIL, while the in-use error gives
    // 170 because its row has inUseAnswer. A row without the flag answers in-use like any other
    // failure.
    EXPECT_EQ(Send(row, DriverAnswer::InUse), row.inUseAnswer ? kHalInUse : answers.onFailure);
}

TEST(ControlTableRows, TheDriversInUseErrorAnswers170ForTheSettingsTheOpenAndTheTrayOnly)
{
    // Written out here and not derived from the table, so that a flag set or lost in a row fails
    // the test. The count below serves as a membership check, 1 for a listed code and 0 for the
    // rest.
    const DWORD inUse[] = {PYRHAL_CC_SET_CURRENT, PYRHAL_CC_OPEN, PYRHAL_CC_SET_TRAY_HEIGHT};
    for (const HalControlRow& row : kRows) {
        SCOPED_TRACE(platform::Narrow(row.name));
        EXPECT_EQ(row.inUseAnswer, std::ranges::count(inUse, row.code) == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(AllCodes, ControlTable, testing::ValuesIn(kRows.begin(), kRows.end()),
                         [](const testing::TestParamInfo<HalControlRow>& info) {
                             // Test names must be unique and hold no punctuation. The code number
                             // gives both, as Code3 for the status, since each row has a number of
                             // its own.
                             return "Code" + std::to_string(info.param.code);
                         });

// The constants a header defines by name, read from its text: the first
// group of the pattern is the name, the second the value in the given base.
std::map<std::string, DWORD> DefinedIn(const char* header, const char* pattern, int base)
{
    // The header is read from the source tree when the test runs, so that folder must be there. If
    // the file cannot be opened the expectation fails and the map comes back empty, which the
    // callers' size checks also catch.
    std::ifstream in(std::filesystem::path(J82_SOURCE_DIR) / header);
    EXPECT_TRUE(in.good()) << header;
    std::stringstream text;
    text << in.rdbuf();
    // The match iterators point into this string, so it needs a name and must outlive the loop;
    // iterating over the stream's temporary copy would leave them dangling.
    const std::string all = text.str();
    std::map<std::string, DWORD> codes;
    const std::regex definition(pattern);
    // A default-made iterator marks the end of the matches. A header line with PYRHAL_CC_STATUS =
    // 3, puts 3 under that name; text that does not fit the pattern is passed over without a word,
    // so callers must check how many were found.
    for (std::sregex_iterator it(all.begin(), all.end(), definition), end; it != end; ++it)
        codes[(*it)[1].str()] = static_cast<DWORD>(std::stoul((*it)[2].str(), nullptr, base));
    return codes;
}

TEST(ControlTableRows, OneRowForEachCodeOfTheHeaderInItsPlaceAndNamedAsThere)
{
    // Fatal on a mismatch, because the loop below indexes the rows up to kHalControlCodeCount and
    // would read past the end of a shorter table.
    ASSERT_EQ(kRows.size(), kHalControlCodeCount);
    const std::map<std::string, DWORD> codes =
        DefinedIn("hal/api/hal_control_codes.h", R"((PYRHAL_CC_\w+) = (\d+),)", 10);
    // Together with the lookup of each row's name this makes the match one to one: a constant in
    // the header that has no row shows up here as a difference in size.
    EXPECT_EQ(codes.size(), kRows.size());
    for (DWORD i = 0; i < kHalControlCodeCount; ++i) {
        const std::string name = platform::Narrow(kRows[i].name);
        SCOPED_TRACE(name);
        // A row's index must equal its code, so a row put in at the wrong place fails here even if
        // its own fields are right.
        EXPECT_EQ(kRows[i].code, i);
        ASSERT_EQ(codes.count(name), 1u);
        EXPECT_EQ(codes.at(name), i);
        EXPECT_EQ(std::u16string(HalControlCodeName(i)), kRows[i].name);
    }
    // The first number past the table must give the fallback name instead of reading beyond the
    // last row.
    EXPECT_EQ(std::u16string(HalControlCodeName(kHalControlCodeCount)), u"PYRHAL_CC_UNKNOWN");
}

TEST(ControlTableRows, EachRowSendsTheDriverCodeOfItsNameWithWhatThatCodeReads)
{
    const std::map<std::string, DWORD> driverCodes =
        DefinedIn("driver/api/lld_control_codes.h", R"(constexpr DWORD (PYRLLD_CC_\w+) = 0x([0-9A-Fa-f]+)u?;)", 16);
    // If the header's way of writing its constants changed, the pattern would find few or none,
    // and each name it missed would be taken below for a code that has no driver code.
    ASSERT_GT(driverCodes.size(), 40u);
    for (const HalControlRow& row : kRows) {
        const std::string name = platform::Narrow(row.name);
        SCOPED_TRACE(name);
        // The driver's code of the same name; the one reserved code of the
        // HAL sends the driver's reserved code of another number.
        const std::string driverName = row.code == PYRHAL_CC_RESERVED_38 ? "PYRLLD_CC_RESERVED_27"
                                                                         : "PYRLLD_CC_" + name.substr(10);
        // The first 10 characters, PYRHAL_CC_, are cut off, so PYRHAL_CC_STATUS is looked up as
        // PYRLLD_CC_STATUS. A name the driver's header lacks means the row must carry driver code
        // 0.
        const auto same = driverCodes.find(driverName);
        EXPECT_EQ(row.driverCode, same != driverCodes.end() ? same->second : 0u);
        // What the driver code's flags say the driver reads, the row hands
        // it (the open's handle comes back in a buffer of the open's own).
        if (row.driverCode == 0 || row.code == PYRHAL_CC_OPEN) continue;
        const auto reads = [&row](DWORD flag) { return (row.driverCode & flag) != 0; };
        // Each of these checks is an implication: what the driver code's flag asks for, the row
        // must give. The reverse is not demanded, so a row may hand over more than the flags name.
        EXPECT_TRUE(!reads(PYRLLD_CCF_XML_IN) || row.xmlIn) << "the input text";
        EXPECT_TRUE(!reads(PYRLLD_CCF_XML_OUT) || row.xmlOut) << "the output string";
        EXPECT_TRUE(!reads(PYRLLD_CCF_BUF_IN) || GivesBufferIn(row.args)) << "an input buffer";
        EXPECT_TRUE(!reads(PYRLLD_CCF_BUF_OUT) || TakesDwordOut(row.args)) << "an output buffer";
    }
}

class ControlDispatch : public HalScannerTest {};

TEST_F(ControlDispatch, TheControlWordAndNullArguments)
{
    auto scanner = MakeScanner();
    ASSERT_EQ(Control(*scanner, PYRHAL_CC_OPEN), S_OK);
    fake_lld::ClearCalls();

    // Code 3 with the value 1 in bits 8 to 23.
    VARIANT status = Dword(0);
    // The code sits in the low byte: 0x103 has 0x03 there and so still runs the status, whatever
    // bits 8 to 23 carry.
    EXPECT_EQ(Control(*scanner, 0x00000103, nullptr, nullptr, nullptr, &status), S_OK);
    EXPECT_EQ(CallsOf(PYRLLD_CC_STATUS).size(), 1u);
    // The same code 3 with bit 31 set is refused with E_NOTIMPL and must not run as a status; the
    // count of one driver call below confirms it.
    EXPECT_EQ(Control(*scanner, static_cast<LONG>(0x80000003u)), E_NOTIMPL);
    // The first code beyond the table and the last of the low byte have no
    // action.
    EXPECT_EQ(Control(*scanner, static_cast<LONG>(kHalControlCodeCount)), S_OK);
    EXPECT_EQ(Control(*scanner, 255), S_OK);
    EXPECT_EQ(fake_lld::ControlCalls().size(), 1u);

    BSTR out = nullptr;
    VARIANT in{};
    VARIANT outVariant{};
    // Called directly because the Control helper accepts null for these arguments, as the status
    // call above shows. Each call leaves out a different one of the output string, the input
    // VARIANT and the output VARIANT, and none may reach the driver.
    EXPECT_EQ(scanner->raw_Control(4, nullptr, nullptr, &in, &outVariant), E_FAIL);
    EXPECT_EQ(scanner->raw_Control(4, nullptr, &out, nullptr, &outVariant), E_FAIL);
    EXPECT_EQ(scanner->raw_Control(4, nullptr, &out, &in, nullptr), E_FAIL);
    EXPECT_EQ(fake_lld::ControlCalls().size(), 1u);
}

TEST_F(ControlDispatch, WrongVariantTypesAreRefusedBeforeTheDriver)
{
    auto scanner = MakeScanner();
    ASSERT_EQ(Control(*scanner, PYRHAL_CC_OPEN), S_OK);
    fake_lld::ClearCalls();
    struct Case {
        DWORD code;
        VARIANT in;
        VARIANT out;
        HRESULT expected;
    };
    VARIANT i4 = Dword(1, VT_I4);
    VARIANT empty{};
    VARIANT i8{};
    i8.vt = VT_I8;
    // The expected answers follow one pattern: a wrong input VARIANT gives E_FAIL, a wrong output
    // VARIANT gives E_INVALIDARG. GET_CLEANING_STATUS shows it, with a good input and an empty
    // output. VT_I4 is refused as an input although it is just as wide as the DWORD type that is
    // taken.
    const Case cases[] = {
        {PYRHAL_CC_CONTROL, i4, empty, E_FAIL},
        {PYRHAL_CC_RESET_SCANNER_COUNTER, empty, empty, E_FAIL},
        {PYRHAL_CC_GET_CALIBRATION_STATUS, i4, Dword(0), E_FAIL},
        {PYRHAL_CC_GET_CLEANING_STATUS, Dword(1), empty, E_INVALIDARG},
        {PYRHAL_CC_SET_LCD_COLORS, i4, empty, E_FAIL},
        {PYRHAL_CC_WRITE_TO_LCD, i8, empty, E_FAIL},
        {PYRHAL_CC_PASS_THROUGH, empty, empty, E_FAIL},
        {PYRHAL_CC_POLL_SENSOR, empty, empty, E_INVALIDARG},
        {PYRHAL_CC_POLL_BUTTON, empty, i8, E_INVALIDARG},
        {PYRHAL_CC_SET_PAGE_NUMBER, i4, empty, E_FAIL},
        {PYRHAL_CC_DISABLE_BUTTON_THREAD, i4, empty, E_FAIL},
        {PYRHAL_CC_SET_PROCESS_ID, i4, empty, E_FAIL},
    };
    // Copied for each round because Control takes pointers it may write through. None of these
    // VARIANTs owns memory, so none needs a VariantClear.
    for (Case c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        EXPECT_EQ(Control(*scanner, static_cast<LONG>(c.code), u"0x1 0x0 0x0", nullptr, &c.in, &c.out), c.expected);
    }
    EXPECT_TRUE(fake_lld::ControlCalls().empty());
    // A refused DISABLE_BUTTON_THREAD must not leave a registration at the parent either; the
    // driver's journal alone would not show that.
    EXPECT_TRUE(m_parent.registered.empty());
}

TEST_F(ControlDispatch, StatusWritesOnlyIntoA32BitVariantAndAnswersEFailWhenNotOpened)
{
    auto scanner = MakeScanner();
    // A string in the output VARIANT stays as it was.
    VARIANT text{};
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"client's text");
    ASSERT_EQ(Control(*scanner, PYRHAL_CC_OPEN), S_OK);
    // Writing a number over the string's pointer would lose the client's string, so the type is
    // checked first, and the driver is not asked at all.
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_STATUS, nullptr, nullptr, nullptr, &text), E_INVALIDARG);
    EXPECT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(text.bstrVal), u"client's text");
    VariantClear(&text);
    EXPECT_TRUE(CallsOf(PYRLLD_CC_STATUS).empty());

    fake_lld::ControlAnswer status;
    status.bufOut = {0x34, 0x12, 0, 0};
    fake_lld::SetAnswer(PYRLLD_CC_STATUS, status);
    // All bits are set beforehand so that a partial write would show: the bytes 34 12 00 00 must
    // give 0x1234, while two bytes alone would leave 0xFFFF1234. VT_I4 is accepted as an output
    // type here.
    VARIANT value = Dword(0xFFFFFFFFu, VT_I4);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_STATUS, nullptr, nullptr, nullptr, &value), S_OK);
    EXPECT_EQ(value.ulVal, 0x1234u);

    ASSERT_EQ(Control(*scanner, PYRHAL_CC_CLOSE), S_OK);
    value = Dword(0xFFFFFFFFu);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_STATUS, nullptr, nullptr, nullptr, &value), E_FAIL);
    // The failed call still writes: the value is cleared to 0, so a client does not go on with
    // what stood there before.
    EXPECT_EQ(value.ulVal, 0u);
}

TEST_F(ControlDispatch, PollSensorHandsTheDriversErrorTextToTheClient)
{
    // The scanner is not opened here, and the poll reaches the driver all the same, unlike the
    // status, which answers E_FAIL on a closed scanner.
    auto scanner = MakeScanner();
    fake_lld::ControlAnswer refused;
    refused.succeed = false;
    refused.error = fake_lld::ErrorDocument(0x8005, u"Bad sensor");
    fake_lld::SetAnswer(PYRLLD_CC_POLL_SENSOR, refused);
    BSTR out = nullptr;
    VARIANT value = Dword(0);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_POLL_SENSOR, u"<Sensor/>", &out, nullptr, &value), kHalDriverFailed);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out), fake_lld::ErrorDocument(0x8005, u"Bad sensor"));
    SysFreeString(out);
}

TEST_F(ControlDispatch, WriteToLcdTakesOnlyAOneDimensionalByteArrayFromZero)
{
    auto scanner = MakeScanner();
    struct Case {
        const char* name;
        VARIANT in;
        HRESULT expected;
    };
    // ByteArray's second argument is the lower bound and its third the number of dimensions. Both
    // refused arrays hold valid bytes, so it is their shape alone that stops them before the
    // driver.
    Case cases[] = {
        {"two dimensions", ByteArray({1, 2}, 0, 2), E_FAIL},
        {"lower bound 1", ByteArray({1, 2}, 1), E_FAIL},
        {"one dimension from 0", ByteArray({9, 8, 7, 6}), S_OK},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_lld::ClearCalls();
        EXPECT_EQ(Control(*scanner, PYRHAL_CC_WRITE_TO_LCD, nullptr, nullptr, &c.in), c.expected);
        const auto calls = CallsOf(PYRLLD_CC_WRITE_TO_LCD);
        EXPECT_EQ(calls.size(), c.expected == S_OK ? 1u : 0u);
        if (!calls.empty()) {
            EXPECT_EQ(calls[0].bufIn, (std::vector<BYTE>{9, 8, 7, 6}));
        }
        VariantClear(&c.in);
    }
}

TEST_F(ControlDispatch, WriteFirmwareSendsTheImageOfAByteArray)
{
    auto scanner = MakeScanner();
    VARIANT image = ByteArray({0xF1, 0xF2, 0xF3});
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_WRITE_FIRMWARE, u"<Firmware/>", nullptr, &image), S_OK);
    VariantClear(&image);
    auto calls = CallsOf(PYRLLD_CC_WRITE_FIRMWARE);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].bufIn, (std::vector<BYTE>{0xF1, 0xF2, 0xF3}));
    EXPECT_EQ(calls[0].xmlIn, u"<Firmware/>");

    // The image may be left out, as the table test does, but one that is given must have the right
    // shape: a lower bound of 1 fails the call, and the count below stays at the one earlier
    // write.
    VARIANT badImage = ByteArray({1, 2}, 1);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_WRITE_FIRMWARE, u"<Firmware/>", nullptr, &badImage), E_FAIL);
    VariantClear(&badImage);
    EXPECT_EQ(CallsOf(PYRLLD_CC_WRITE_FIRMWARE).size(), 1u);
}

TEST_F(ControlDispatch, PassThroughBuildsTheOutputArrayAndNeverGrowsIt)
{
    auto scanner = MakeScanner();
    struct Case {
        const char* name;
        const char16_t* numbers;
        std::optional<size_t> driverSize;  // what the driver reports
        HRESULT expected;
        ULONG asked;     // the output size the driver is handed
        ULONG elements;  // of the output array; 0: no array
    };
    // The first number asks for output and the third gives its size. With 0x10 asked, a driver
    // reporting 5 leaves 5 elements, and one reporting 40 still leaves 16. When the first number
    // is 0 the size does not count, so even 0xFFFFFFFF passes.
    const Case cases[] = {
        {"cut to the driver's size", u"0x00000001 0x00000000 0x00000010 ", 5, S_OK, 16, 5},
        {"never grown", u"0x00000001 0x00000000 0x00000010 ", 40, S_OK, 16, 16},
        {"no output asked", u"0x00000000 0x00000000 0x00000010 ", std::nullopt, S_OK, 0, 0},
        {"two numbers", u"0x00000001 0x00000000", std::nullopt, kHalDriverFailed, 0, 0},
        // More than one engine reply brings is refused before anything is
        // allocated or sent; the largest reply itself is not.
        {"the largest engine reply", u"0x00000001 0x00000000 0x00080000 ", 5, S_OK, 0x80000, 5},
        {"one byte beyond it", u"0x00000001 0x00000000 0x00080001 ", std::nullopt, E_INVALIDARG, 0, 0},
        {"2 GiB", u"0x00000001 0x00000000 0x7FFFFFFF ", std::nullopt, E_INVALIDARG, 0, 0},
        {"no output asked, any size", u"0x00000000 0x00000000 0xFFFFFFFF ", std::nullopt, S_OK, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_lld::Reset();
        fake_lld::ControlAnswer answer;
        answer.bufOut.assign(40, 0xAB);
        answer.sizeOut = c.driverSize;
        fake_lld::SetAnswer(PYRLLD_CC_PASS_THROUGH, answer);
        VARIANT in = ByteArray({1});
        // The output VARIANT holds a string of the client's: it is freed,
        // not leaked, when the array takes its place.
        VARIANT out{};
        out.vt = VT_BSTR;
        out.bstrVal = SysAllocString(u"old");
        EXPECT_EQ(Control(*scanner, PYRHAL_CC_PASS_THROUGH, c.numbers, nullptr, &in, &out), c.expected);
        if (c.elements != 0) {
            ASSERT_EQ(out.vt, VT_ARRAY | VT_UI1);
            EXPECT_EQ(out.parray->rgsabound[0].cElements, c.elements);
            // FADF_FIXEDSIZE marks an array that may not be resized, so the client gets it at its
            // final length.
            EXPECT_NE(out.parray->fFeatures & FADF_FIXEDSIZE, 0);
            // The last element is looked at because it shows that the driver's bytes reach the end
            // of the array, also after the cut.
            EXPECT_EQ(static_cast<BYTE*>(out.parray->pvData)[c.elements - 1], 0xAB);
            const auto calls = CallsOf(PYRLLD_CC_PASS_THROUGH);
            ASSERT_EQ(calls.size(), 1u);
            // The driver is offered the full size that was asked for, whatever it then reports;
            // the cut comes after the call.
            EXPECT_EQ(calls[0].sizeOut, c.asked);
            EXPECT_EQ(calls[0].xmlIn, c.numbers);
        } else if (c.expected == S_OK) {
            EXPECT_EQ(out.vt, VT_BSTR);
            EXPECT_FALSE(CallsOf(PYRLLD_CC_PASS_THROUGH).at(0).bufOutGiven);
        } else if (c.expected == E_INVALIDARG) {
            // Refused: the driver is not asked and the client's VARIANT stays.
            EXPECT_TRUE(CallsOf(PYRLLD_CC_PASS_THROUGH).empty());
            EXPECT_EQ(out.vt, VT_BSTR);
        }
        VariantClear(&in);
        VariantClear(&out);
    }
}

TEST_F(ControlDispatch, KeptMappingsAreOpenedOnceAndReleasedByName)
{
    const HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"Pages");
    ASSERT_NE(mapping, nullptr);
    auto scanner = MakeScanner();
    const char16_t* pages = u"<Parameters><MMFName>Pages</MMFName><ReqSize>4096</ReqSize></Parameters>";
    struct Step {
        DWORD code;
        const char16_t* xml;
        HRESULT expected;
    };
    // The steps build on each other and must stay in this order. 0x80070050 is the HRESULT of
    // ERROR_FILE_EXISTS, given while the name is already kept, and 0x80070002 that of
    // ERROR_FILE_NOT_FOUND. The release in lower case finds nothing, so kept names are compared
    // with their case.
    const Step steps[] = {
        {PYRHAL_CC_ALLOCATEVBUFF, pages, S_OK},
        {PYRHAL_CC_ALLOCATEVBUFF, pages, static_cast<HRESULT>(0x80070050u)},
        {PYRHAL_CC_ALLOCATEVBUFF, u"<Parameters><MMFName>Missing</MMFName><ReqSize>1</ReqSize></Parameters>",
         static_cast<HRESULT>(0x80070002u)},
        {PYRHAL_CC_ALLOCATEVBUFF, u"<Parameters><MMFName>Pages2</MMFName></Parameters>", E_INVALIDARG},
        {PYRHAL_CC_ALLOCATEVBUFF, u"not xml", E_INVALIDARG},
        {PYRHAL_CC_RELEASEVBUFF, u"<Parameters><MMFName>pages</MMFName></Parameters>",
         static_cast<HRESULT>(0x80070002u)},
        {PYRHAL_CC_RELEASEVBUFF, u"<Parameters/>", E_INVALIDARG},
        {PYRHAL_CC_RELEASEVBUFF, pages, S_OK},
        {PYRHAL_CC_RELEASEVBUFF, pages, static_cast<HRESULT>(0x80070002u)},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(platform::Narrow(s.xml));
        EXPECT_EQ(Control(*scanner, static_cast<LONG>(s.code), s.xml), s.expected);
    }
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_RELEASEVBUFF), E_INVALIDARG);
    // Released: the client's handle is the last one.
    CloseHandle(mapping);
    // A named mapping lives as long as a handle or view of it does, so the name would still open
    // here if the scanner had kept either.
    EXPECT_EQ(OpenFileMappingW(FILE_MAP_READ, FALSE, u"Pages"), nullptr);
}

TEST_F(ControlDispatch, AllocateRasterBlocksNamesTheBufferOfANewBlockSet)
{
    hal_doubles::RegisteredDoubles doubles;
    auto scanner = MakeScanner();
    struct Case {
        const char16_t* xml;
        HRESULT expected;
        bool named;
        hal_doubles::Initialization initialised;
    };
    // The block count is MemSize divided by BlockSize, rounded down: 10000 / 4096 gives 2, and 100
    // / 4096 gives 0, which is refused. Without a BlockSize the call succeeds but names no buffer
    // and initialises no block set.
    const Case cases[] = {
        {u"<Allocate><MemSize>10000</MemSize><BlockSize>4096</BlockSize></Allocate>", S_OK, true, {4096, 2}},
        {u"<Allocate><MemSize>10000</MemSize></Allocate>", S_OK, false, {}},
        {u"<Allocate><MemSize>10000</MemSize><BlockSize>0</BlockSize></Allocate>", E_INVALIDARG, false, {}},
        {u"<Allocate><MemSize>0</MemSize><BlockSize>64</BlockSize></Allocate>", E_INVALIDARG, false, {}},
        {u"<Allocate><MemSize>100</MemSize><BlockSize>4096</BlockSize></Allocate>", E_INVALIDARG, false, {}},
        {u"<Allocate><MemSize>-8</MemSize><BlockSize>-2</BlockSize></Allocate>", E_INVALIDARG, false, {}},
        {u"<Allocate>", E_INVALIDARG, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Narrow(c.xml));
        // Registered anew for each case, since the cases after the first expect a blank last
        // initialization and not the 4096 and 2 of the first.
        hal_doubles::RegisteredDoubles again;
        BSTR out = nullptr;
        EXPECT_EQ(Control(*scanner, PYRHAL_CC_ALLOCATE_RBLOCKS, c.xml, &out), c.expected);
        EXPECT_EQ(out != nullptr, c.named);
        if (out != nullptr) {
            EXPECT_EQ(std::u16string(out), u"<Buffer><Name>RasterBlocksA</Name></Buffer>");
        }
        SysFreeString(out);
        EXPECT_EQ(hal_doubles::LastInitialization().blockSize, c.initialised.blockSize);
        EXPECT_EQ(hal_doubles::LastInitialization().blockCount, c.initialised.blockCount);
    }
    // What the calls created stays alive with the scanner after the calls have returned, until the
    // release code brings the count to 0.
    EXPECT_GT(hal_doubles::LiveObjects(), 0);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_RELEASE_RBLOCKS), S_OK);
    EXPECT_EQ(hal_doubles::LiveObjects(), 0);
}

TEST_F(ControlDispatch, ButtonThreadCodesRegisterAtTheParent)
{
    auto scanner = MakeScanner();
    VARIANT pid = Dword(99);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_DISABLE_BUTTON_THREAD, nullptr, nullptr, &pid), S_OK);
    ASSERT_EQ(m_parent.registered.size(), 1u);
    // The parent is handed the scanner along with the process id. The enabling code carries no id,
    // so the scanner's pointer is what ties the two calls together.
    EXPECT_EQ(m_parent.registered[0].first, scanner.get());
    EXPECT_EQ(m_parent.registered[0].second, 99u);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_ENABLE_BUTTON_THREAD), S_OK);
    ASSERT_EQ(m_parent.unregistered.size(), 1u);
    EXPECT_EQ(m_parent.unregistered[0], scanner.get());
}

TEST_F(ControlDispatch, ExtractHelpHandsOnlyPathsInsideTheMakersFoldersToTheLibraryAndRefusesTheRest)
{
    auto scanner = MakeScanner();
    const std::u16string inside = DriverFolderPath() + u"Help\\j82.chm";
    const std::u16string target = DriverFolderPath() + u"Help\\Out";
    auto extract = [&](const std::u16string& source, const std::u16string& destination) {
        // The paths go into the XML unescaped, so a path used here must not hold characters such
        // as & or <.
        const std::u16string xml =
            u"<Parameters><Src>" + source + u"</Src><Dst>" + destination + u"</Dst></Parameters>";
        return Control(*scanner, PYRHAL_CC_EXTRACT_HELP, xml.c_str());
    };
    // Without the library: S_OK all the same.
    EXPECT_EQ(extract(inside, target), S_OK);
    InstallModule(fake_lld::kHelpLibrary, DriverFolderPath(), fake_lld::kHelpInstalledName);
    EXPECT_EQ(extract(inside, target), S_OK);
    // A refused path fails the call, and the log says which and why.
    InstalledRecordingLog log;
    RecordingLog::SetLevel(u"CPYRHALScannerBase Interface", LOG_ERROR);
    struct Refused {
        std::u16string path;
        const char16_t* reason;
    };
    // The last entry is the driver folder itself: a path has to lie below a permitted folder, and
    // naming the folder alone counts as outside.
    const Refused refused[] = {
        {u"Help\\j82.chm", u"it is not an absolute path"},
        {DriverFolderPath() + u"..\\..\\Windows\\win.ini", u"it climbs out of its folder"},
        {u"C:\\Windows\\System32\\j82.chm", u"it is outside the maker's folders"},
        {DriverFolderPath(), u"it is outside the maker's folders"},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(platform::Narrow(r.path));
        const std::u16string line = u"PYRHAL_CC_EXTRACT_HELP refused the path \"" + r.path + u"\": " + r.reason;
        log->Clear();
        EXPECT_EQ(extract(r.path, target), E_ACCESSDENIED);
        EXPECT_TRUE(log->Contains(line));
        // Each path is tried as the source and then as the destination, with a good path on the
        // other side. The log is emptied between the two, or the first refusal's line would
        // satisfy the second check.
        log->Clear();
        EXPECT_EQ(extract(inside, r.path), E_ACCESSDENIED);
        EXPECT_TRUE(log->Contains(line));
    }
    RecordingLog::SetLevel(u"CPYRHALScannerBase Interface", 0);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_EXTRACT_HELP, u"<Parameters><Src>x</Src></Parameters>"), S_OK);
    const auto extractions = fake_lld::HelpExtractions();
    // One extraction in total: the first call ran before the library was installed, the refused
    // paths never reached it, and the call without a Dst answered S_OK without handing anything
    // over.
    ASSERT_EQ(extractions.size(), 1u);
    EXPECT_EQ(extractions[0].first, inside);
    EXPECT_EQ(extractions[0].second, target);
}

}  // namespace
}  // namespace j82test
