/*
 * Checks how a control code finds its operation, first through the exported Control and then by
 * calling DoControlCode directly. RecordingDriver notes the operations reached, their arguments
 * and the wakeups, so a test can tell a refusal before the handler from a result given by it. The
 * parameter table fixes the outcome code by code. The table tests then compare the engine's own
 * entries with the control-code header and try their minimum sizes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_exports.h"
#include "driver/device_list.h"
#include "tests/driver_objects/recording_driver.h"

namespace {

using j82test::RecordingDriver;

// Input blocks large enough for every code, output blocks of 8 bytes.
struct Call {
    DWORD code;
    const char* operation;  // "" when no operation is reached
    // What DoControlCode is expected to return; Control itself returns 1 for 0 and 0 for anything
    // else.
    DWORD result;
    // Whether the call must count one wakeup; some codes do so even when the arguments are
    // refused.
    bool wakeup;
    // Zero passes a null block as well as a zero size.
    size_t sizeIn = 32;
    size_t sizeOut = 8;
};

class Dispatch : public testing::TestWithParam<Call> {};

TEST_P(Dispatch, EveryCodeReachesItsOperation)
{
    const Call& c = GetParam();
    auto object = std::make_unique<RecordingDriver>();
    // The list takes ownership below, so this pointer is borrowed and is not used after the close
    // at the end.
    RecordingDriver* driver = object.get();
    void* handle = DeviceList().Add(std::move(object));

    alignas(8) BYTE in[32] = {};
    const WCHAR* text = u"line";
    // One block serves the whole table: a text pointer at offset 8 and a line number at offset 24,
    // as the LCD string request reads them. Other codes take their values from the same bytes.
    std::memcpy(in + 8, &text, sizeof text);
    in[24] = 2;
    BYTE out[8];
    std::memset(out, 0xAA, sizeof out);
    size_t sizeOut = c.sizeOut;
    BSTR xmlOut = nullptr;
    BSTR error = nullptr;
    const int ok = Control(handle, c.code, u"<x/>", &xmlOut, c.sizeIn ? in : nullptr, c.sizeIn, out, &sizeOut, &error);

    EXPECT_EQ(ok, c.result == 0 ? 1 : 0);
    ASSERT_NE(error, nullptr);
    const std::u16string doc(error);
    // The result document is returned on success too, with code 0. The code is printed in decimal,
    // so 0x8005 appears as 32773; the description after it is not compared.
    EXPECT_EQ(doc.rfind(u"<Result><ErrorCode>" + platform::Utf8ToUtf16(std::to_string(c.result)) + u"</ErrorCode>", 0),
              0u)
        << platform::Utf16ToUtf8(doc);
    if (*c.operation != 0) {
        EXPECT_EQ(driver->reached, std::vector<std::string>{c.operation});
    } else {
        EXPECT_TRUE(driver->reached.empty());
    }
    EXPECT_EQ(driver->wakeups, c.wakeup ? 1 : 0);
    SysFreeString(error);
    SysFreeString(xmlOut);
    BSTR closeError = nullptr;
    Control(handle, PYRLLD_CC_CLOSE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &closeError);
}

// A code listed twice has one row that succeeds and one whose block is too short. Tray height with
// 9 bytes fails because its two-byte value at offset 8 needs 10, and the LCD string with 15 fails
// because its pointer at offset 8 needs 16. An empty operation with result 0 or 0x8007 is a code
// answered without a recorded operation. The sensor poll refused for its 2-byte output still
// counts a wakeup.
INSTANTIATE_TEST_SUITE_P(
    DeviceTable, Dispatch,
    testing::Values(
        Call{PYRLLD_CC_LOCK_SCANNER, "LockScanner", 0, false},
        Call{PYRLLD_CC_UNLOCK_SCANNER, "UnlockScanner", 0, false}, Call{PYRLLD_CC_STATUS, "GetStatus", 0, false},
        Call{PYRLLD_CC_STATUS, "", 0x8005, false, 32, 3}, Call{PYRLLD_CC_INFO, "GetScannerInfoString", 0, true},
        Call{PYRLLD_CC_POLL_SENSOR, "PollSensor", 0, true}, Call{PYRLLD_CC_POLL_SENSOR, "", 0x8005, true, 32, 2},
        Call{PYRLLD_CC_GET_SUPPORTED, "GetScannerSupportedString", 0, false},
        Call{PYRLLD_CC_GET_CURRENT, "GetScannerCurrentString", 0, false},
        Call{PYRLLD_CC_SET_CURRENT, "SetScannerCurrentString", 0, false},
        Call{PYRLLD_CC_RESET_SETTINGS, "ResetCurrentSettings", 0, false},
        Call{PYRLLD_CC_CANCEL_OPERATION, "CancelOperation", 0, true},
        Call{PYRLLD_CC_GET_FIRMWARE_VERSION, "", 0, false}, Call{PYRLLD_CC_WRITE_FIRMWARE, "WriteFirmware", 0, true},
        Call{PYRLLD_CC_POLL_BUTTON, "PollButton", 0, false}, Call{PYRLLD_CC_POLL_BUTTON, "", 0x8005, false, 32, 3},
        Call{PYRLLD_CC_GET_INDICATOR, "GetIndicator", 0, true}, Call{PYRLLD_CC_SET_INDICATOR, "SetIndicator", 0, true},
        Call{PYRLLD_CC_CONTROL, "ExecControl", 0, true},
        Call{PYRLLD_CC_RESET_SCANNER_COUNTER, "ResetScannerCounter", 0, true},
        Call{PYRLLD_CC_SESSION_STATE_CHANGED, "SessionStateChanged", 0, false},
        Call{PYRLLD_CC_SESSION_STATE_CHANGED, "", 0x8005, false, 3},
        Call{PYRLLD_CC_GET_CALIBRATION_STATUS, "GetCalibrationStatus", 0, false},
        Call{PYRLLD_CC_START_CALIBRATION, "StartCalibration", 0, false},
        Call{PYRLLD_CC_POLL_BUTTONS, "PollButtons", 0, false}, Call{PYRLLD_CC_GET_BACKGROUND_DATA, "", 0x8007, false},
        Call{PYRLLD_CC_WRITE_DEFAULT_FIRMWARE, "WriteDefaultFirmware", 0, true},
        Call{PYRLLD_CC_GET_CLEANING_STATUS, "", 0x800A, false}, Call{PYRLLD_CC_START_CLEANING, "", 0x800A, false},
        Call{PYRLLD_CC_LCD_SPLASH, "", 0x800A, false}, Call{PYRLLD_CC_SET_LCD_COLORS, "", 0x800A, false},
        Call{PYRLLD_CC_WRITE_TO_LCD, "WriteToLCD", 0, false}, Call{PYRLLD_CC_PASS_THROUGH, "", 0x800A, false},
        Call{PYRLLD_CC_RESERVED_25, "", 0x800A, false}, Call{PYRLLD_CC_SET_PAGE_NUMBER, "", 0, false},
        Call{PYRLLD_CC_SET_PAGE_NUMBER, "", 0x8005, false, 3}, Call{PYRLLD_CC_RESERVED_27, "", 0x800A, false},
        Call{PYRLLD_CC_GET_DFD_INFO, "", 0x800A, false}, Call{PYRLLD_CC_SET_TRAY_HEIGHT, "SetTrayHeight", 0, false},
        Call{PYRLLD_CC_SET_TRAY_HEIGHT, "", 0x8005, false, 9},
        Call{PYRLLD_CC_SEND_LCD_STRING, "SendLCDString", 0, false},
        Call{PYRLLD_CC_SEND_LCD_STRING, "", 0x8005, false, 15}, Call{0x8000001Cu, "", 0x800A, false},
        Call{0x8000002Bu, "", 0x800A, false}));

// Calls DoControlCode on a local object, without the device list or Control, so the raw result
// codes and the output size can be checked after each call. The destructor frees whatever text a
// test left in xml; SysFreeString accepts null.
class DirectDispatch : public testing::Test {
protected:
    RecordingDriver driver;
    alignas(8) BYTE in[32] = {};
    BYTE out[8] = {};
    size_t sizeOut = sizeof out;
    BSTR xml = nullptr;
    ~DirectDispatch() override { SysFreeString(xml); }
};

TEST_F(DirectDispatch, StatusWritesFourBytesAndTheirSize)
{
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_STATUS, nullptr, nullptr, nullptr, 0, out, &sizeOut), 0u);
    EXPECT_EQ(sizeOut, 4u);
    // The status 0x12345678 is stored low byte first, and the fifth byte stays 0 although the
    // buffer had room for eight.
    EXPECT_EQ(std::vector<BYTE>(out, out + 5), (std::vector<BYTE>{0x78, 0x56, 0x34, 0x12, 0}));
}

TEST_F(DirectDispatch, ArgumentRefusalsWriteNothing)
{
    // A non-zero fill makes an untouched byte distinguishable from one that was cleared.
    std::memset(out, 0xAA, sizeof out);
    sizeOut = 3;
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_STATUS, nullptr, nullptr, nullptr, 0, out, &sizeOut), 0x8005u);
    EXPECT_EQ(sizeOut, 3u);
    EXPECT_EQ(out[0], 0xAA);
    // A null text pointer in the LCD block is refused, not followed.
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_SEND_LCD_STRING, nullptr, nullptr, in, sizeof in, nullptr, nullptr),
              0x8005u);
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_RESERVED_27, nullptr, nullptr, nullptr, 0, nullptr, nullptr), 0x800Au);
    EXPECT_TRUE(driver.reached.empty());
}

TEST_F(DirectDispatch, InputValuesAreTakenFromTheirBytes)
{
    in[0] = 7;
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_SET_PAGE_NUMBER, nullptr, nullptr, in, 4, nullptr, nullptr), 0u);
    EXPECT_EQ(driver.PageNumber(), 7u);

    // Low byte first at offset 8: 0x34 and 0x12 make 0x1234. The 10 bytes passed end exactly after
    // this value.
    in[8] = 0x34;
    in[9] = 0x12;
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_SET_TRAY_HEIGHT, nullptr, nullptr, in, 10, nullptr, nullptr), 0u);
    EXPECT_EQ(driver.lastTray, 0x1234);
    // The height reaches the operation as an argument and is also kept in the object, so both are
    // checked.
    EXPECT_EQ(driver.TrayHeight(), 0x1234);

    const WCHAR* text = u"Hello";
    // The block holds the address of the text, not its characters, so the text must stay alive
    // during the call.
    std::memcpy(in + 8, &text, sizeof text);
    in[24] = 3;
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_SEND_LCD_STRING, nullptr, nullptr, in, 32, nullptr, nullptr), 0u);
    EXPECT_EQ(driver.lastText, u"Hello");
    EXPECT_EQ(driver.lastLine, 3);
    // Sixteen bytes end right after the pointer. The 3 is still in memory at offset 24 but lies
    // outside the given size, so the line falls back to 0.
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_SEND_LCD_STRING, nullptr, nullptr, in, 16, nullptr, nullptr), 0u);
    EXPECT_EQ(driver.lastLine, 0);

    sizeOut = 4;
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_GET_CALIBRATION_STATUS, nullptr, &xml, in, 4, out, &sizeOut), 0u);
    EXPECT_EQ(driver.lastSizeOut, 4u);
    EXPECT_EQ(sizeOut, 4u);
    // Now the operation itself fails, and the size becomes 0. This differs from an argument
    // refusal, which leaves the caller's size as it was.
    driver.answer = 0x8007;
    EXPECT_EQ(driver.DoControlCode(PYRLLD_CC_GET_CALIBRATION_STATUS, nullptr, &xml, in, 4, out, &sizeOut), 0x8007u);
    EXPECT_EQ(sizeOut, 0u);
}

// The PYRLLD_CC_ codes the control-code header defines, by name, read from
// the header's text (found by its name under driver/, wherever it lies).
std::map<std::string, DWORD> ControlCodesOfTheHeader()
{
    std::vector<std::filesystem::path> headers;
    for (const auto& file : std::filesystem::recursive_directory_iterator(J82_SOURCE_DIR "/driver")) {
        if (file.path().filename() == "lld_control_codes.h") headers.push_back(file.path());
    }
    EXPECT_EQ(headers.size(), 1u);
    // EXPECT does not stop the function, so this guards the access to headers[0]. The empty map
    // then fails the caller's check on the number of codes.
    if (headers.size() != 1) return {};
    std::ifstream in(headers[0]);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    std::map<std::string, DWORD> codes;
    // Recognises just this spelling of a definition, with single spaces and a hexadecimal value. A
    // code written in another form would be missed here and show up as a difference in the table
    // sizes.
    const std::regex definition(R"(constexpr DWORD (PYRLLD_CC_\w+) = 0x([0-9A-Fa-f]+)u?;)");
    for (std::sregex_iterator it(all.begin(), all.end(), definition), end; it != end; ++it) {
        codes[(*it)[1].str()] = static_cast<DWORD>(std::stoul((*it)[2].str(), nullptr, 16));
    }
    return codes;
}

// Finding each header code once and then comparing the sizes rules out extra entries, provided the
// header's values differ from one another.
TEST(ControlCodeTable, EveryCodeOfTheHeaderHasExactlyOneEntry)
{
    const std::map<std::string, DWORD> codes = ControlCodesOfTheHeader();
    // A floor against a pattern that has stopped matching: with few codes found, the loop below
    // would prove little.
    ASSERT_GT(codes.size(), 40u);
    const auto table = CPYREngineLLD::ControlCodes();
    for (const auto& [name, code] : codes) {
        EXPECT_EQ(std::ranges::count(table, code, &CPYREngineLLD::ControlCodeEntry::code), 1) << name;
    }
    // And no entry for a code the header does not define.
    EXPECT_EQ(table.size(), codes.size());
}

TEST(ControlCodeTable, ShortSizesAreRefusedBeforeTheHandler)
{
    using Wakeup = CPYREngineLLD::ControlWakeup;
    for (const auto& entry : CPYREngineLLD::ControlCodes()) {
        // An entry without minimum sizes has nothing to undercut.
        if (entry.inputSize == 0 && entry.outputSize == 0) continue;
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << entry.code);
        RecordingDriver driver;
        alignas(8) BYTE in[64] = {};
        const WCHAR* text = u"line";
        // A valid text pointer, so the LCD string request can't be refused for a null text instead
        // of for its size.
        std::memcpy(in + 8, &text, sizeof text);
        BYTE out[8] = {};
        BSTR xml = nullptr;
        int calls = 0;
        // Makes one call with a chosen input and output capacity and counts it. It is meant for
        // refused calls, so it also checks that the output size is unchanged.
        const auto call = [&](const void* bufIn, size_t sizeIn, size_t capacity) {
            size_t sizeOut = capacity;
            ++calls;
            const DWORD result = driver.DoControlCode(entry.code, u"<x/>", &xml, bufIn, sizeIn, out, &sizeOut);
            EXPECT_EQ(sizeOut, capacity);
            return result;
        };
        if (entry.inputSize > 0) {
            EXPECT_EQ(call(in, entry.inputSize - 1, sizeof out), LLD_ERR_INVALID_PARAMETER);
            // A null block holds no bytes, whatever its size says.
            EXPECT_EQ(call(nullptr, sizeof in, sizeof out), LLD_ERR_INVALID_PARAMETER);
        }
        if (entry.outputSize > 0) {
            // The input is the full 64 bytes here, leaving the output, one byte short, as the
            // reason for the refusal.
            EXPECT_EQ(call(in, sizeof in, entry.outputSize - 1), LLD_ERR_INVALID_PARAMETER);
        }
        EXPECT_TRUE(driver.reached.empty());
        // Codes that wake after the call do so for refused calls as well. An entry with both
        // minimum sizes makes three calls above and so must count three wakeups.
        EXPECT_EQ(driver.wakeups, entry.wakeup == Wakeup::AfterCall ? calls : 0);
        SysFreeString(xml);
    }
}

// The base class on its own refuses the status and lock codes with 0x800A, although the derived
// driver in the parameter table answers both with 0.
TEST_F(DirectDispatch, TheBaseTableKnowsOnlyFirmwareVersionAndBackground)
{
    CPYRBaseLLD base(u"\\\\?\\x");
    EXPECT_EQ(base.DoControlCode(PYRLLD_CC_GET_FIRMWARE_VERSION, nullptr, &xml, nullptr, 0, nullptr, nullptr), 0u);
    ASSERT_NE(xml, nullptr);
    // The base has no version to report but still succeeds, with an allocated empty string and not
    // a null one.
    EXPECT_EQ(std::u16string(xml), u"");
    EXPECT_EQ(base.DoControlCode(PYRLLD_CC_GET_BACKGROUND_DATA, nullptr, &xml, nullptr, 0, out, &sizeOut), 0x8007u);
    EXPECT_EQ(base.DoControlCode(PYRLLD_CC_STATUS, nullptr, nullptr, nullptr, 0, out, &sizeOut), 0x800Au);
    EXPECT_EQ(base.DoControlCode(PYRLLD_CC_LOCK_SCANNER, nullptr, nullptr, in, 4, nullptr, nullptr), 0x800Au);
    EXPECT_EQ(base.Read(out, &sizeOut, &xml, nullptr), 0x800Au);
    EXPECT_TRUE(base.DefaultTrue());
}

}  // namespace
