// The scanner error codes: every text of the code table, the sense map and
// the mapping of the device's Win32 errors.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "driver/device/scanner_error_codes.h"
#include "driver/device/scanner_error_text.h"
#include "tests/common/device_link/link_fixture.h"

namespace linktest {
namespace {

// Pins three mappings into one set of DWORD scanner codes: a code to its text, the sense bytes of
// a failed command to a code, and a Win32 error to a code. The expected values are written out
// here, so any changed entry in the driver's tables fails a test. The first three groups call
// plain functions; the last binds a CUSBDevice to a CEngineInterface and checks that the same
// Win32 rules apply to the error and handle of the bound device.
struct CodeText {
    DWORD code;
    const char16_t* text;
};

// The whole table, wording and misspellings as the system has them.
const CodeText kGoldenTexts[] = {
    {0, u"OK"},
    {1, u"Unknown Error"},
    {2, u"Paper Jam"},
    {3, u"Device Not Ready"},
    {4, u"The ADF cover is open."},
    {7,
     u"No documents are loaded in the scanner. Place a document in the scanner. Click on Retry to continue "
     u"scanning."},
    {8, u"An item is jammed in the scanner."},
    {10, u"Multiple pages were fed through the ADF at one time."},
    {70, u"Multiple pages were fed through the ADF at one time."},
    {12, u"Invalid Field in Parameter List"},
    {13, u"Invalid Parameter List Length"},
    {14, u"Bad Parameter"},
    {15, u"The wrong parameter has been passed to the called function."},
    {19, u"Mechanical Error"},
    {21, u"Invalid Command"},
    {29, u"No Sense Information"},
    {30, u"Communication Error"},
    {31, u"The scan has been canceled by the user or by an application command."},
    {32, u"Device or Bus Reset Detected"},
    {33, u"Invalid Window Combination"},
    {34, u"Command Cleared"},
    {35, u"Write NVM operation failed."},
    {37, u"Target Failure"},
    {38, u"SCSI Parity Error"},
    {39, u"SCSI Messge Error"},
    {40, u"The scanner lamp cannot be turned on."},
    {41, u"The scanner lamp cannot be turned on."},
    {42, u"The scanner lamp cannot be turned on."},
    {43, u"Head Position Error"},
    {44, u"Firmware Mismatch"},
    {45, u"Multisource Feed"},
    {46, u"Filter Position Error"},
    {47, u"Mechanical Position Error"},
    {48, u"Flatbed Home Sensor Error"},
    {49, u"ADF Home Sensor Error"},
    {50, u"The scanner is locked."},
    {51, u"Invalid Identity Bit"},
    {52, u"Unknown Message"},
    {54, u"Scanner Busy"},
    {55, u"Vendor Specific"},
    {56, u"Invalid Operation Code"},
    {57, u"Invalid CDB Field"},
    {58, u"LUN Unsupported"},
    {59, u"A Read/Write operation to DRAM failed."},
    {60, u"A Read/Write operation to DRAM failed."},
    {61, u"An error occured while scanning a long document."},
    {62, u"ADF Pre-feeding"},
    {63, u"Flatbed Cover Open"},
    {64, u"ADF Paper Start"},
    {65, u"Mutli ADF Paper End Start"},
    {66, u"Mutli ADF Paper End"},
    {68, u"Blank page detected"},
    {73, u"Stapled page detected."},
    {75, u"The ADF cable is not securely plugged into the base of the scanner."},
    {78, u"A misfeed has occurred. Please replace the page and try your scan again."},
    {0x8000, u"Cannot connect to the scanner."},
    {0x8001, u"Timeout Expired"},
    {0x8002, u"Driver Crashed"},
};

// Both directions are checked: the table's codes give exactly these texts, and a code in a gap,
// such as 5, 6 or 9, gives the fallback. Note that the fallback "Unknown Error Code" differs from
// "Unknown Error", the text of code 1.
TEST(ScannerErrorText, EveryCodeHasItsTextAndEveryOtherCodeTheUnknownOne)
{
    std::set<DWORD> listed;
    for (const CodeText& c : kGoldenTexts) {
        EXPECT_EQ(GetErrorText(c.code), c.text) << c.code;
        listed.insert(c.code);
    }
    // Needs the set filled by the loop above. The sweep runs on past the last listed code, 0x8002,
    // so that 0x8003 to 0x8010 are tried as well.
    for (DWORD code = 0; code <= 0x8010; ++code) {
        if (listed.count(code) == 0) {
            EXPECT_EQ(GetErrorText(code), u"Unknown Error Code") << code;
        }
    }
    EXPECT_EQ(GetErrorText(0xFFFFFFFFu), u"Unknown Error Code");
}

// Sets only the three fields that the mapping tests vary. The key byte is handed on unmasked, so a
// test can put flag bits above the key.
EngineSenseData Sense(BYTE keyByte, BYTE asc, BYTE ascq)
{
    EngineSenseData sense;
    sense.Set(SenseField::SenseKey, keyByte);
    sense.Set(SenseField::ASC, asc);
    sense.Set(SenseField::ASCQ, ascq);
    return sense;
}

// The array index is the sense key and the element the code: key 2 gives 3, "Device Not Ready",
// while key 3 gives 2, "Paper Jam". Keys without a code of their own give 1, and key 6 gives 0, so
// it counts as no error unless a listed pair says otherwise.
TEST(SenseToScannerError, TheSenseKeyGivesTheDefault)
{
    // An unlisted pair (0x00/0x00): the key's default, for every key.
    const DWORD kDefaults[16] = {29, 1, 3, 2, 19, 21, 0, 1, 1, 55, 1, 31, 1, 1, 1, 1};
    // The second check in each round sets the top three bits: key 3 becomes 0xE3 and must still
    // give 2.
    for (BYTE key = 0; key < 16; ++key) {
        EXPECT_EQ(SenseToScannerError(Sense(key, 0, 0)), kDefaults[key]) << int(key);
        // Only the low four bits are the key (0x20 is the ILI bit).
        EXPECT_EQ(SenseToScannerError(Sense(static_cast<BYTE>(key | 0xE0), 0, 0)), kDefaults[key]) << int(key);
    }
}

// Holds no key, because the expected code must be the same under each key tried.
struct PairCase {
    BYTE asc;
    BYTE ascq;
    DWORD code;
};

// Both bytes have to match before the pair overrides the key: 0x00/0x06 is listed and gives 30,
// while 0x00/0x00 leaves the decision to the key.
TEST(SenseToScannerError, AListedPairDecidesWhateverTheKey)
{
    const PairCase kPairs[] = {
        {0x00, 0x06, 30}, {0x15, 0x01, 47}, {0x15, 0x02, 48}, {0x15, 0x03, 49}, {0x15, 0x04, 50}, {0x1A, 0x00, 13},
        {0x20, 0x00, 56}, {0x24, 0x00, 57}, {0x25, 0x00, 58}, {0x26, 0x00, 12}, {0x26, 0x01, 14}, {0x26, 0x02, 15},
        {0x29, 0x00, 32}, {0x2C, 0x00, 14}, {0x2C, 0x02, 33}, {0x2F, 0x00, 34}, {0x3D, 0x00, 51}, {0x43, 0x00, 52},
        {0x44, 0x00, 37}, {0x44, 0x01, 59}, {0x44, 0x02, 60}, {0x44, 0x03, 35}, {0x47, 0x00, 38}, {0x49, 0x00, 39},
        {0x60, 0x00, 40}, {0x60, 0x01, 41}, {0x60, 0x02, 42}, {0x62, 0x00, 43}, {0x80, 0x00, 54}, {0x80, 0x01, 8},
        {0x80, 0x02, 4},  {0x80, 0x03, 7},  {0x80, 0x04, 61}, {0x80, 0x05, 10}, {0x80, 0x06, 62}, {0x80, 0x07, 63},
        {0x80, 0x08, 44}, {0x80, 0x09, 45}, {0x80, 0x0A, 64}, {0x80, 0x0B, 65}, {0x80, 0x0C, 66}, {0x80, 0x1D, 78},
        {0x80, 0x21, 68}, {0x80, 0x25, 73}, {0x90, 0x00, 54}, {0xA0, 0x01, 46},
    };
    for (const PairCase& p : kPairs) {
        // The defaults of these keys are 29, 2, 0 and 31. None of them occurs as a code in kPairs,
        // so an answer taken from the key can't pass for the pair's.
        for (BYTE key : {0, 3, 6, 11}) {
            EXPECT_EQ(SenseToScannerError(Sense(key, p.asc, p.ascq)), p.code)
                << std::hex << int(p.asc) << "/" << int(p.ascq) << " key " << int(key);
        }
    }
    // Neighbours of listed pairs fall back to the key.
    EXPECT_EQ(SenseToScannerError(Sense(3, 0xA0, 0x00)), 2u);
    // 0x0D lies in the gap between the listed 0x80/0x0C and 0x80/0x1D, so key 4 decides and gives
    // 19.
    EXPECT_EQ(SenseToScannerError(Sense(4, 0x80, 0x0D)), 19u);
    // One step from 0x29/0x00, which gives 32; here key 6 turns the same ASC into 0.
    EXPECT_EQ(SenseToScannerError(Sense(6, 0x29, 0x01)), 0u);
}

// The flag matters only for errors outside the lost-device and time-out groups. For those, true
// gives the general code 1 and false gives 0x8000, cannot connect.
TEST(Win32ToScannerError, LostDevicesTimeOutsAndTheRest)
{
    for (DWORD error : {2u, 5u, 31u, 433u, 995u, 1167u}) {
        EXPECT_EQ(Win32ToScannerError(error, true), 0x8000u) << error;
        EXPECT_EQ(Win32ToScannerError(error, false), 0x8000u) << error;
    }
    EXPECT_EQ(Win32ToScannerError(258, true), 0x8001u);
    EXPECT_EQ(Win32ToScannerError(258, false), 0x8001u);
    // 1460 is ERROR_TIMEOUT, yet it belongs here: only 258, WAIT_TIMEOUT, maps to the time-out
    // code 0x8001.
    for (DWORD error : {0u, 6u, 87u, 997u, 1460u}) {
        EXPECT_EQ(Win32ToScannerError(error, true), 1u) << error;
        EXPECT_EQ(Win32ToScannerError(error, false), 0x8000u) << error;
    }
}

// All three states give 0x8000, each for another reason: no device, a closed device without an
// error, and a device whose open failed.
TEST(InterfaceToScannerError, ReadsTheBoundDevicesErrorAndHandle)
{
    j82test::InstalledRecordingLog log;
    SetLinkLogLevels(kAllLevels);
    CEngineInterface engine;
    EXPECT_EQ(engine.InterfaceToScannerError(), 0x8000u);  // nothing bound
    CUSBDevice usb;
    ASSERT_TRUE(engine.SetDeviceObject(&usb, CScannerBase::kUsbDeviceType));
    EXPECT_EQ(engine.InterfaceToScannerError(), 0x8000u);  // error 0, closed
    usb.SetUniqueName(u"\\\\?\\usb#vid_4a82&pid_0082#gone#{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
    EXPECT_FALSE(usb.Open());
    EXPECT_EQ(engine.InterfaceToScannerError(), 0x8000u);  // error 2
    // The code alone can't tell error 2 from a merely closed handle, as both give 0x8000. The
    // logged number shows that the failed open left its Win32 error in the device.
    EXPECT_TRUE(log->Contains(u"InterfaceToScannerError(): 2"));
    SetLinkLogLevels(0);
}

}  // namespace
}  // namespace linktest
