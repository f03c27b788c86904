/*
 * Adds USB behaviour to the general device class: identifiers parsed from the device path, a pipe
 * reset as the last answer to an I/O error, and an open that can empty the read pipe first. The
 * identifiers are refreshed whenever the unique name changes. The flushing open and the error
 * handler both rely on ResetPipe, which like CancelPipe sends a control request through the base
 * class.
 */
#include "driver/device/usb_device.h"

#include <array>
#include <optional>

#include "driver/common/j82_model.h"

namespace {

int HexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The number that follows the first `mark` in the text, read as "%x" reads
// it (leading blanks, a sign, "0x", the digits); nothing when the mark is
// missing or no digit follows.
std::optional<DWORD> HexAfter(const std::u16string& text, std::u16string_view mark)
{
    // The first mark counts and its case must match. "pid_12ab&mi_00" gives 0x12AB, because the
    // digits stop at the ampersand.
    const size_t at = text.find(mark);
    if (at == std::u16string::npos) return std::nullopt;
    size_t i = at + mark.size();
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // The prefix is skipped only when a hex digit follows it. In "0xg" the zero itself is the
    // number and reading stops at the x.
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') && i + 2 < text.size() &&
        HexDigit(text[i + 2]) >= 0) {
        i += 2;
    }
    if (i >= text.size() || HexDigit(text[i]) < 0) return std::nullopt;
    DWORD value = 0;
    // Digits beyond eight push the oldest out at the top: "123456789" gives 0x23456789.
    for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) value = (value << 4) | static_cast<DWORD>(HexDigit(text[i]));
    return negative ? 0u - value : value;
}

}  // namespace

CUSBDevice::CUSBDevice() = default;

CUSBDevice::~CUSBDevice() = default;

void CUSBDevice::UniqueNameChanged()
{
    CDevice::UniqueNameChanged();
    if (const auto vid = HexAfter(m_strUniqueName, u"vid_")) m_dwVID = *vid;
    // A path without a product mark leaves m_dwPID as it was.
    if (const auto pid = HexAfter(m_strUniqueName, u"pid_")) m_dwPID = *pid;
    // The vendor is the model's, whatever the path says.
    m_dwVID = kJ82UsbVendorId;
    LOG_INFO_MSG(u"Detected VID = 0x%04X, PID = 0x%04X", m_dwVID, m_dwPID);
}

// The base class decides first. Only when it gives up, no retries remain and the error is
// ERROR_GEN_FAILURE is the pipe of the failed direction reset, and the success of that reset
// becomes the result. A direction other than kDirectionWrite selects the read pipe.
bool CUSBDevice::IoErrorOccurred(DWORD dwError, int nRetry, int nDirection)
{
    bool result = CDevice::IoErrorOccurred(dwError, nRetry, nDirection);
    if (!result && nRetry <= 0 && dwError == ERROR_GEN_FAILURE) {
        LOG_INFO_MSG(u"Try something here");
        result = ResetPipe(nDirection == kDirectionWrite ? kWritePipe : kReadPipe);
    }
    return result;
}

bool CUSBDevice::Open(bool bFlush)
{
    bool result = Open();
    if (result && bFlush) {
        ResetPipe(kWritePipe);
        ResetPipe(kReadPipe);
        // The short time-out applies to the drain only, since the last read is expected to find
        // nothing and wait it out. The default is set again below, even when the drain has failed.
        SetTimeout(kDrainTimeout);
        bool drained = false;
        std::array<BYTE, kDrainReadSize> scratch;
        // The bound stops a device that never falls silent: 0x100000 reads of 1024 bytes are at
        // most 1 GiB. A limit of 0 performs no read, leaves drained false and so makes the open
        // fail.
        for (DWORD reads = 0; reads < m_dwDrainReadLimit && !drained; ++reads) {
            drained = Read(scratch.data(), kDrainReadSize, false) == 0;
        }
        ResetPipe(kWritePipe);
        ResetPipe(kReadPipe);
        SetTimeout(kDefaultTimeout);
        if (!drained) {
            // The device keeps sending: it cannot be used.
            Close();
            result = false;
        }
    }
    LOG_INFO_MSG(u"Device Open Entered");
    return result;
}

// The request carries the pipe number as its input and expects no output, so the returned byte
// count is dropped.
bool CUSBDevice::ResetPipe(DWORD dwPipe)
{
    LOG_INFO_MSG(u"Executing Reset on Pipe %d", dwPipe);
    DWORD pipe = dwPipe;
    DWORD returned = 0;
    return DeviceIoControl(IOCTL_RESET_PIPE, &pipe, sizeof pipe, nullptr, 0, &returned, false);
}

bool CUSBDevice::CancelPipe(DWORD dwPipe)
{
    LOG_INFO_MSG(u"Executing Cancel IO on Pipe %d", dwPipe);
    DWORD pipe = dwPipe;
    DWORD returned = 0;
    return DeviceIoControl(IOCTL_CANCEL_IO, &pipe, sizeof pipe, nullptr, 0, &returned, false);
}
