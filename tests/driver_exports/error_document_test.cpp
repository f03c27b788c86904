/*
 * Pins the two sets of error texts, the driver object's XML document and the shorter wording of
 * GetErrorText, which differ for the same code.
 */
#include <gtest/gtest.h>

#include "driver/device/scanner_error_text.h"
#include "driver/scanner_lld.h"

namespace {

TEST(ErrorDocument, TextsAreChosenInTheirOrder)
{
    CScannerLLD object(u"\\\\?\\x");
    // Two codes may share a text, as 2 and 8 do, and a code without one falls back to "Unknown
    // Error Code", as 69, 77 and 0x800D do. The last is one past the highest named code, 0x800C.
    struct Row {
        DWORD code;
        std::u16string text;
    } rows[] = {
        {0, u"OK"},
        {2, u"An item is jammed in the scanner."},
        {8, u"An item is jammed in the scanner."},
        {7,
         u"No documents are loaded in the scanner. Place a document in the scanner. Click on Retry to continue scanning."},
        {39, u"SCSI Messge Error"},
        {65, u"Mutli ADF Paper End Start"},
        {69, u"Unknown Error Code"},
        {70, u"Multiple pages were fed through the ADF at one time."},
        {75, u"The ADF cable is not securely plugged into the base of the scanner."},
        {77, u"Unknown Error Code"},
        {0x8000, u"Cannot connect to the scanner."},
        {0x8001, u"The scanner did not respond within a specified time period."},
        {0x8002, u"The LLD has stopped responding or an unexpected error has occurred."},
        {0x8003, u"An invalid device handle has been passed to the LLD."},
        {0x8004, u"An invalid XML string has been passed to the LLD."},
        {0x8005, u"An LLD function has received an invalid parameter."},
        {0x8006, u"An XML string has an invalid value."},
        {0x8007, u"Wrong command sequence"},
        {0x8008, u"The scanner is in use by another application."},
        {0x8009, u"The LLD cannot allocate enough memory to complete the operation."},
        {0x800A, u"The requested function is not implemented in the LLD."},
        {0x800B, u"The scanner lamp is warming up."},
        {0x800C, u"The LLD accepted the settings but at least one value was adjusted to an allowed value."},
        {0x800D, u"Unknown Error Code"},
    };
    for (const auto& r : rows) {
        std::u16string doc;
        object.GetLastError(doc, r.code);
        // The whole document is compared, so any change in wording or tags fails. The code stands
        // in decimal: 0x8000 gives 32768.
        EXPECT_EQ(doc, u"<Result><ErrorCode>" + platform::Utf8ToUtf16(std::to_string(r.code)) +
                           u"</ErrorCode><Description>" + r.text + u"</Description></Result>")
            << r.code;
    }
}

TEST(ErrorDocument, CommandLayerTextsKeepTheirWording)
{
    // For code 2 the document says "An item is jammed in the scanner.", so the two tables must not
    // be merged.
    EXPECT_EQ(GetErrorText(2), u"Paper Jam");
    EXPECT_EQ(GetErrorText(61), u"An error occured while scanning a long document.");
    EXPECT_EQ(GetErrorText(0x8001), u"Timeout Expired");
    EXPECT_EQ(GetErrorText(0x8002), u"Driver Crashed");
    EXPECT_EQ(GetErrorText(5), u"Unknown Error Code");
}

}  // namespace
