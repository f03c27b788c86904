/*
 * Maps a numeric error code to a fixed English message by a linear search of a constant table. The
 * table holds both the low scanner codes and the transport codes from 0x8000, so one lookup serves
 * both ranges. A code without an entry still gets a text, which means the caller never has to
 * handle an empty result.
 */
#include "driver/device/scanner_error_text.h"

namespace {

// The pointer refers to a string literal, which lives as long as the program, so an entry owns
// nothing.
struct ErrorText {
    DWORD code;
    const char16_t* text;
};

// These texts serve several codes each: kMultifeed 10 and 70, kLamp 40 to 42, kDram 59 and 60. The
// text therefore does not identify the code; log the number as well where the difference matters.
constexpr const char16_t* kMultifeed = u"Multiple pages were fed through the ADF at one time.";
constexpr const char16_t* kLamp = u"The scanner lamp cannot be turned on.";
constexpr const char16_t* kDram = u"A Read/Write operation to DRAM failed.";

// The codes are plain numbers, so nothing ties them to ScannerErrorCode at compile time: a code
// added or renumbered there needs the same change here. Codes 70 and 75 have a text here but no
// enumerator there.
constexpr ErrorText kTexts[] = {
    {0, u"OK"},
    {1, u"Unknown Error"},
    {2, u"Paper Jam"},
    {3, u"Device Not Ready"},
    {4, u"The ADF cover is open."},
    {7,
     u"No documents are loaded in the scanner. Place a document in the scanner. Click on Retry to continue scanning."},
    {8, u"An item is jammed in the scanner."},
    {10, kMultifeed},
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
    {40, kLamp},
    {41, kLamp},
    {42, kLamp},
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
    {59, kDram},
    {60, kDram},
    {61, u"An error occured while scanning a long document."},
    {62, u"ADF Pre-feeding"},
    {63, u"Flatbed Cover Open"},
    {64, u"ADF Paper Start"},
    {65, u"Mutli ADF Paper End Start"},
    {66, u"Mutli ADF Paper End"},
    {68, u"Blank page detected"},
    {70, kMultifeed},
    {73, u"Stapled page detected."},
    {75, u"The ADF cable is not securely plugged into the base of the scanner."},
    {78, u"A misfeed has occurred. Please replace the page and try your scan again."},
    {0x8000, u"Cannot connect to the scanner."},
    {0x8001, u"Timeout Expired"},
    {0x8002, u"Driver Crashed"},
};

}  // namespace

std::u16string GetErrorText(DWORD code)
{
    for (const auto& entry : kTexts) {
        if (entry.code == code) return entry.text;
    }
    // Reached for gaps in the numbering such as 5, 6 or 9. The wording differs from the text of
    // code 1, "Unknown Error", so the two cases can be told apart.
    return u"Unknown Error Code";
}
