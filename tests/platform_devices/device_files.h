#pragma once

// Device files opened on a simulated device installed in the test's system
// root, and the records the still-image driver's calls take.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/devices/devices.h"
#include "platform/sync/sync.h"
#include "sim/installed_device.h"

namespace devtest {

constexpr DWORD kQuickMs = 5000;  // for what completes soon
constexpr DWORD kStallMs = 50;    // for what must not complete

// An overlapped request's record with its own manual-reset event.
struct Overlapped {
    Overlapped();
    ~Overlapped();
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;

    bool Signalled(DWORD ms = 0) const { return WaitForSingleObject(record.hEvent, ms) == WAIT_OBJECT_0; }
    OVERLAPPED record{};
};

// Opens the path for overlapped I/O (INVALID_HANDLE_VALUE on failure).
HANDLE OpenDevice(const std::u16string& path, bool overlapped = true);

// The 24-byte IO_BLOCK_EX record, field by field.
struct UsbRequest {
    DWORD value = 0;
    DWORD length = 12;
    const void* data = nullptr;
    DWORD index = 0;
    BYTE request = 4;
    BYTE requestType = 0x40;
    BYTE directionIn = 0;
    std::array<BYTE, 24> Record() const;
};

// The second-generation INQUIRY block asking for `allocation` bytes.
std::array<BYTE, 12> InquiryNewBlock(BYTE allocation);

// Sends a second-generation command block and waits for the request.
bool SendCommand(HANDLE device, const std::array<BYTE, 12>& block);
// Reads up to `size` bytes and waits for them.
std::vector<BYTE> ReadWait(HANDLE device, DWORD size, DWORD& error);

}  // namespace devtest
