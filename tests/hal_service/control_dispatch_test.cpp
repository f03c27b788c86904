// raw_Control: every code of the table over the fake driver, the control
// word and the codes whose arguments need more than the common rule.
#include <filesystem>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "hal/service/hal_results.h"
#include "platform/files/windows_path.h"
#include "platform/sync/file_mappings.h"
#include "platform/sync/sync.h"
#include "tests/common/recording_log.h"
#include "tests/hal_service/hal_fixture.h"
#include "tests/hal_service/raster_doubles.h"

namespace j82test {
namespace {

using fake_lld::CallsOf;

constexpr DWORD kNone = 0;  // no driver call

enum class Args { None, DwordIn, DwordOut, DwordInOut, I8In, BytesIn, PassThrough, VariantIn };

struct CodeRow {
    DWORD code;
    DWORD driverCode;
    Args args;
    bool xmlIn;   // the driver receives the input text
    bool xmlOut;  // ... and the client's output string
    size_t sizeIn;
    HRESULT onSuccess;
    HRESULT onFailure;
    HRESULT onInUse;  // the driver's error code 0x8008
};

void PrintTo(const CodeRow& row, std::ostream* os) { *os << "code " << row.code; }

constexpr HRESULT F12 = kHalDriverFailed;
constexpr HRESULT U170 = kHalInUse;

// clang-format off
const CodeRow kRows[] = {
    {0,  PYRLLD_CC_GET_SCANNERS,           Args::None,        false, true,  0,  S_OK, F12,    F12},
    {1,  kNone,                            Args::None,        false, false, 0,  S_OK, S_OK,   S_OK},
    {2,  kNone,                            Args::None,        false, false, 0,  S_OK, S_OK,   S_OK},
    {3,  PYRLLD_CC_STATUS,                 Args::DwordOut,    false, false, 0,  S_OK, F12,    F12},
    {4,  PYRLLD_CC_INFO,                   Args::None,        false, true,  0,  S_OK, F12,    F12},
    {5,  PYRLLD_CC_POLL_SENSOR,            Args::DwordOut,    true,  false, 0,  S_OK, F12,    F12},
    {6,  PYRLLD_CC_GET_SUPPORTED,          Args::None,        false, true,  0,  S_OK, F12,    F12},
    {7,  PYRLLD_CC_GET_CURRENT,            Args::None,        false, true,  0,  S_OK, F12,    F12},
    {8,  PYRLLD_CC_SET_CURRENT,            Args::None,        true,  true,  0,  S_OK, F12,    U170},
    {9,  PYRLLD_CC_RESET_SETTINGS,         Args::None,        false, true,  0,  S_OK, F12,    F12},
    {10, PYRLLD_CC_RESET_HARDWARE,         Args::None,        false, false, 0,  S_OK, F12,    F12},
    {11, PYRLLD_CC_CANCEL_OPERATION,       Args::None,        false, false, 0,  S_OK, F12,    F12},
    {12, PYRLLD_CC_GET_FIRMWARE_VERSION,   Args::None,        false, true,  0,  S_OK, F12,    F12},
    {13, PYRLLD_CC_WRITE_FIRMWARE,         Args::None,        true,  true,  0,  S_OK, F12,    F12},
    {14, PYRLLD_CC_OPEN,                   Args::None,        true,  false, 0,  S_OK, E_FAIL, U170},
    {15, PYRLLD_CC_CLOSE,                  Args::None,        false, false, 0,  S_OK, E_FAIL, E_FAIL},
    {16, kNone,                            Args::None,        false, false, 0,  REGDB_E_CLASSNOTREG, 0, 0},
    {17, kNone,                            Args::None,        false, false, 0,  S_OK, S_OK,   S_OK},
    {18, PYRLLD_CC_CONTROL,                Args::DwordIn,     true,  true,  4,  S_OK, F12,    F12},
    {19, PYRLLD_CC_RESET_SCANNER_COUNTER,  Args::DwordIn,     true,  true,  4,  S_OK, F12,    F12},
    {20, kNone,                            Args::None,        false, false, 0,  E_INVALIDARG, 0, 0},
    {21, kNone,                            Args::None,        false, false, 0,  E_INVALIDARG, 0, 0},
    {22, PYRLLD_CC_WRITE_DEFAULT_FIRMWARE, Args::None,        false, false, 0,  S_OK, F12,    F12},
    {23, PYRLLD_CC_START_CALIBRATION,      Args::None,        false, true,  0,  S_OK, F12,    F12},
    {24, PYRLLD_CC_GET_CALIBRATION_STATUS, Args::DwordInOut,  false, true,  4,  S_OK, F12,    F12},
    {25, PYRLLD_CC_START_CLEANING,         Args::None,        false, true,  0,  S_OK, F12,    F12},
    {26, PYRLLD_CC_GET_CLEANING_STATUS,    Args::DwordInOut,  false, true,  4,  S_OK, F12,    F12},
    {27, PYRLLD_CC_LCD_SPLASH,             Args::None,        false, false, 0,  S_OK, F12,    F12},
    {28, PYRLLD_CC_SET_LCD_COLORS,         Args::I8In,        false, false, 8,  S_OK, F12,    F12},
    {29, PYRLLD_CC_WRITE_TO_LCD,           Args::BytesIn,     false, false, 3,  S_OK, F12,    F12},
    {30, PYRLLD_CC_PASS_THROUGH,           Args::PassThrough, true,  true,  3,  S_OK, F12,    F12},
    {31, PYRLLD_CC_POLL_BUTTON,            Args::DwordOut,    true,  false, 0,  S_OK, F12,    F12},
    {32, PYRLLD_CC_POLL_BUTTONS,           Args::DwordIn,     false, true,  4,  S_OK, F12,    F12},
    {33, kNone,                            Args::DwordIn,     false, false, 0,  S_OK, S_OK,   S_OK},
    {34, kNone,                            Args::None,        false, false, 0,  S_OK, S_OK,   S_OK},
    {35, kNone,                            Args::DwordIn,     false, false, 0,  S_OK, S_OK,   S_OK},
    {36, kNone,                            Args::None,        false, false, 0,  S_OK, S_OK,   S_OK},
    {37, PYRLLD_CC_SET_PAGE_NUMBER,        Args::DwordIn,     false, false, 4,  S_OK, F12,    F12},
    {38, PYRLLD_CC_RESERVED_27,            Args::None,        true,  false, 0,  S_OK, F12,    F12},
    {39, PYRLLD_CC_GET_DFD_INFO,           Args::DwordIn,     false, true,  4,  S_OK, F12,    F12},
    {40, PYRLLD_CC_SET_TRAY_HEIGHT,        Args::VariantIn,   true,  true,  24, S_OK, F12,    U170},
};
// clang-format on

enum class DriverAnswer { Success, Failure, InUse };

class ControlTable : public HalScannerTest, public testing::WithParamInterface<CodeRow> {
protected:
    // Sends the row's code, with the scanner open, against a driver that
    // answers as told; the calls the code made are in the journal.
    HRESULT Send(const CodeRow& row, DriverAnswer answer)
    {
        fake_lld::Reset();
        auto scanner = MakeScanner();
        if (Control(*scanner, PYRHAL_CC_OPEN) != S_OK) return E_UNEXPECTED;
        fake_lld::ClearCalls();
        if (answer != DriverAnswer::Success && row.driverCode != kNone) {
            fake_lld::ControlAnswer refused;
            refused.succeed = false;
            refused.error = fake_lld::ErrorDocument(answer == DriverAnswer::InUse ? LLD_ERR_IN_USE : 1);
            fake_lld::SetAnswer(row.driverCode, refused);
        }
        VARIANT in{};
        VARIANT out{};
        const char16_t* xmlIn = u"<In/>";
        switch (row.args) {
        case Args::None: break;
        case Args::DwordIn: in = Dword(7); break;
        case Args::DwordOut: out = Dword(0); break;
        case Args::DwordInOut:
            in = Dword(7);
            out = Dword(0);
            break;
        case Args::I8In:
            in.vt = VT_I8;
            in.llVal = 0x0102030405060708LL;
            break;
        case Args::BytesIn: in = ByteArray({1, 2, 3}); break;
        case Args::PassThrough:
            in = ByteArray({1, 2, 3});
            xmlIn = u"0x00000000 0x00000000 0x00000000 ";
            break;
        case Args::VariantIn:
            in.vt = VT_UI2;
            in.uiVal = 5;
            break;
        }
        BSTR xmlOut = nullptr;
        const HRESULT hr = Control(*scanner, static_cast<LONG>(row.code), xmlIn, &xmlOut, &in, &out);
        SysFreeString(xmlOut);
        VariantClear(&in);
        VariantClear(&out);
        m_calls = fake_lld::ControlCalls();
        scanner.reset();
        return hr;
    }

    std::vector<fake_lld::ControlCall> m_calls;
};

TEST_P(ControlTable, SendsItsDriverCodeWithItsDataAndAnswersByTheHalsRules)
{
    const CodeRow& row = GetParam();
    EXPECT_EQ(Send(row, DriverAnswer::Success), row.onSuccess);
    if (row.driverCode == kNone) {
        EXPECT_TRUE(m_calls.empty());
        return;
    }
    ASSERT_FALSE(m_calls.empty());
    const fake_lld::ControlCall& call = m_calls.back();
    EXPECT_EQ(call.code, row.driverCode);
    const bool noHandle = row.code == PYRHAL_CC_GET_SCANNERS || row.code == PYRHAL_CC_OPEN;
    EXPECT_EQ(call.handle, noHandle ? nullptr : reinterpret_cast<void*>(fake_lld::kHandle));
    EXPECT_EQ(call.xmlInGiven, row.xmlIn);
    EXPECT_EQ(call.xmlOutGiven, row.xmlOut);
    EXPECT_EQ(call.sizeIn, row.sizeIn);
    EXPECT_TRUE(call.errorGiven);

    EXPECT_EQ(Send(row, DriverAnswer::Failure), row.onFailure);
    EXPECT_EQ(Send(row, DriverAnswer::InUse), row.onInUse);
}

INSTANTIATE_TEST_SUITE_P(AllCodes, ControlTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<CodeRow>& info) {
                             return "Code" + std::to_string(info.param.code);
                         });

TEST(ControlTableRows, OneRowForEachOfTheFortyOneCodes)
{
    ASSERT_EQ(std::size(kRows), kHalControlCodeCount);
    for (DWORD i = 0; i < kHalControlCodeCount; ++i) EXPECT_EQ(kRows[i].code, i);
}

class ControlDispatch : public HalScannerTest {};

TEST_F(ControlDispatch, TheControlWordAndNullArguments)
{
    auto scanner = MakeScanner();
    ASSERT_EQ(Control(*scanner, PYRHAL_CC_OPEN), S_OK);
    fake_lld::ClearCalls();

    // Code 3 with the value 1 in bits 8 to 23.
    VARIANT status = Dword(0);
    EXPECT_EQ(Control(*scanner, 0x00000103, nullptr, nullptr, nullptr, &status), S_OK);
    EXPECT_EQ(CallsOf(PYRLLD_CC_STATUS).size(), 1u);
    EXPECT_EQ(Control(*scanner, static_cast<LONG>(0x80000003u)), E_NOTIMPL);
    EXPECT_EQ(Control(*scanner, 41), S_OK);
    EXPECT_EQ(Control(*scanner, 255), S_OK);
    EXPECT_EQ(fake_lld::ControlCalls().size(), 1u);

    BSTR out = nullptr;
    VARIANT in{};
    VARIANT outVariant{};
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
    for (Case c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        EXPECT_EQ(Control(*scanner, static_cast<LONG>(c.code), u"0x1 0x0 0x0", nullptr, &c.in, &c.out), c.expected);
    }
    EXPECT_TRUE(fake_lld::ControlCalls().empty());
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
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_STATUS, nullptr, nullptr, nullptr, &text), E_INVALIDARG);
    EXPECT_EQ(text.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(text.bstrVal), u"client's text");
    VariantClear(&text);
    EXPECT_TRUE(CallsOf(PYRLLD_CC_STATUS).empty());

    fake_lld::ControlAnswer status;
    status.bufOut = {0x34, 0x12, 0, 0};
    fake_lld::SetAnswer(PYRLLD_CC_STATUS, status);
    VARIANT value = Dword(0xFFFFFFFFu, VT_I4);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_STATUS, nullptr, nullptr, nullptr, &value), S_OK);
    EXPECT_EQ(value.ulVal, 0x1234u);

    ASSERT_EQ(Control(*scanner, PYRHAL_CC_CLOSE), S_OK);
    value = Dword(0xFFFFFFFFu);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_STATUS, nullptr, nullptr, nullptr, &value), E_FAIL);
    EXPECT_EQ(value.ulVal, 0u);
}

TEST_F(ControlDispatch, PollSensorHandsTheDriversErrorTextToTheClient)
{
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
            EXPECT_NE(out.parray->fFeatures & FADF_FIXEDSIZE, 0);
            EXPECT_EQ(static_cast<BYTE*>(out.parray->pvData)[c.elements - 1], 0xAB);
            const auto calls = CallsOf(PYRLLD_CC_PASS_THROUGH);
            ASSERT_EQ(calls.size(), 1u);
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
        log->Clear();
        EXPECT_EQ(extract(inside, r.path), E_ACCESSDENIED);
        EXPECT_TRUE(log->Contains(line));
    }
    RecordingLog::SetLevel(u"CPYRHALScannerBase Interface", 0);
    EXPECT_EQ(Control(*scanner, PYRHAL_CC_EXTRACT_HELP, u"<Parameters><Src>x</Src></Parameters>"), S_OK);
    const auto extractions = fake_lld::HelpExtractions();
    ASSERT_EQ(extractions.size(), 1u);
    EXPECT_EQ(extractions[0].first, inside);
    EXPECT_EQ(extractions[0].second, target);
}

}  // namespace
}  // namespace j82test
