/*
 * Lets a test see which driver operations a call reaches, without a device. Most overrides hand
 * their name to Hit, which appends it to a list and returns the result the test has set
 * beforehand. Three of them first keep an argument for the test to look at. Output parameters are
 * left untouched, so a caller finds in them what it put there itself.
 */
#pragma once

// A J82 driver object whose operations record that they were reached (and
// with which arguments) and answer a chosen result.
#include <string>
#include <vector>

#include "driver/api/lld_result_codes.h"
#include "driver/scanner_lld.h"

namespace j82test {

class RecordingDriver : public CScannerLLD {
public:
    RecordingDriver() : CScannerLLD(u"\\\\?\\usb#vid_0000&pid_0000#rec#{6bdd1fc6-810f-11d0-bec7-08002be2092f}") {}

    std::vector<std::string> reached;
    // Set this before the call under test; the operations that go through Hit return it, except
    // GetStatus.
    DWORD answer = LLD_ERR_OK;
    // Counted apart from the list, so a wakeup does not disturb the recorded order of operations.
    int wakeups = 0;
    WORD lastLine = 0;
    std::u16string lastText;
    WORD lastTray = 0;
    size_t lastSizeOut = 0;

    void SignalWakeup() override { ++wakeups; }

    // Returns its fixed value even when answer holds an error.
    DWORD GetStatus() override { return Hit("GetStatus", 0x12345678); }
    DWORD LockScanner(const void*, size_t) override { return Hit("LockScanner"); }
    DWORD UnlockScanner() override { return Hit("UnlockScanner"); }
    DWORD ResetCurrentSettings(BSTR*) override { return Hit("ResetCurrentSettings"); }
    DWORD ResetHardware() override { return Hit("ResetHardware"); }
    DWORD CancelOperation() override { return Hit("CancelOperation"); }
    DWORD GetScannerInfoString(BSTR*) override { return Hit("GetScannerInfoString"); }
    DWORD GetScannerSupportedString(BSTR*) override { return Hit("GetScannerSupportedString"); }
    DWORD GetScannerCurrentString(BSTR*) override { return Hit("GetScannerCurrentString"); }
    DWORD SetScannerCurrentString(const WCHAR*) override { return Hit("SetScannerCurrentString"); }
    DWORD PollSensor(void*, const WCHAR*) override { return Hit("PollSensor"); }
    DWORD PollButton(void*, const WCHAR*) override { return Hit("PollButton"); }
    DWORD PollButtons(BSTR*) override { return Hit("PollButtons"); }
    DWORD SetTrayHeight(WORD h) override
    {
        lastTray = h;
        return Hit("SetTrayHeight");
    }
    DWORD SendLCDString(WORD line, const WCHAR* text) override
    {
        lastLine = line;
        // Copies the characters, so the caller may release its text afterwards; the text must be
        // non-null and end in a zero.
        lastText = text;
        return Hit("SendLCDString");
    }
    DWORD StartCalibration(BSTR*) override { return Hit("StartCalibration"); }
    DWORD GetCalibrationStatus(const void*, void*, size_t sizeOut, BSTR*) override
    {
        // Only the size is kept; nothing is written to the output buffer.
        lastSizeOut = sizeOut;
        return Hit("GetCalibrationStatus");
    }
    DWORD WriteFirmware(const void*, size_t, const WCHAR*) override { return Hit("WriteFirmware"); }
    DWORD WriteDefaultFirmware() override { return Hit("WriteDefaultFirmware"); }
    DWORD GetIndicator(void*, size_t*, const WCHAR*) override { return Hit("GetIndicator"); }
    DWORD SetIndicator(const void*, size_t, const WCHAR*) override { return Hit("SetIndicator"); }
    DWORD ResetScannerCounter(const void*, size_t, const WCHAR*) override { return Hit("ResetScannerCounter"); }
    DWORD ExecControl(const void*, size_t, const WCHAR*) override { return Hit("ExecControl"); }
    DWORD SessionStateChanged(const void*, size_t) override { return Hit("SessionStateChanged"); }
    DWORD WriteToLCD(const void*, size_t, const WCHAR*) override { return Hit("WriteToLCD"); }
    // Leaves no entry in the list and succeeds whatever answer holds.
    DWORD CloseScanner() override { return LLD_ERR_OK; }

private:
    DWORD Hit(const char* name, DWORD value = 0)
    {
        reached.push_back(name);
        // The std::string makes this a comparison of characters; two plain pointers would be
        // compared by address. The value argument counts for GetStatus only.
        return name == std::string("GetStatus") ? value : answer;
    }
};

}  // namespace j82test
