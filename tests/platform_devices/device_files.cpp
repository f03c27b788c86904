/*
 * Opens device files and runs single overlapped requests on them to their end. A 12-byte command
 * block travels by address inside a 24-byte request record; SendCommand waits until it has been
 * taken, and ReadWait can then fetch the answer. The overlapped record is a local in both, so they
 * must wait for a started request before returning.
 */
#include "tests/platform_devices/device_files.h"

#include <cstring>

namespace devtest {

// Manual reset, so the event stays signalled after a wait and can be checked again.
Overlapped::Overlapped() { record.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }

Overlapped::~Overlapped() { CloseHandle(record.hEvent); }

HANDLE OpenDevice(const std::u16string& path, bool overlapped)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, (overlapped ? FILE_FLAG_OVERLAPPED : 0) | FILE_ATTRIBUTE_SYSTEM, nullptr);
}

namespace {

// Writes the lowest byte first: 0x10000 becomes 00 00 01 00.
void Put32(std::array<BYTE, 24>& r, size_t at, DWORD v)
{
    for (int i = 0; i < 4; ++i) r[at + static_cast<size_t>(i)] = static_cast<BYTE>(v >> (8 * i));
}

}  // namespace

std::array<BYTE, 24> UsbRequest::Record() const
{
    std::array<BYTE, 24> r{};
    Put32(r, io_block_ex::kOffset, value);
    Put32(r, io_block_ex::kLength, length);
    // The 64-bit address is stored as two halves, low one first. Only the address is kept, so the
    // data must stay alive until the request completes.
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<ULONG_PTR>(data));
    Put32(r, io_block_ex::kData, static_cast<DWORD>(address));
    Put32(r, io_block_ex::kData + 4, static_cast<DWORD>(address >> 32));
    Put32(r, io_block_ex::kIndex, index);
    r[io_block_ex::kRequest] = request;
    r[io_block_ex::kRequestType] = requestType;
    r[io_block_ex::kDirectionIn] = directionIn;
    return r;
}

std::array<BYTE, 12> InquiryNewBlock(BYTE allocation) { return {0xE2, 0, 0, 0, 0, 0, 0, 0, 0, 0, allocation, 0}; }

bool SendCommand(HANDLE device, const std::array<BYTE, 12>& block)
{
    UsbRequest request;
    request.data = block.data();
    auto record = request.Record();
    Overlapped io;
    DWORD returned = 0;
    if (!DeviceIoControl(device, IOCTL_SEND_USB_REQUEST, record.data(), 24, nullptr, 0, &returned, &io.record) &&
        GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    // Success needs the full block to have been taken; a shorter count is reported as false.
    return GetOverlappedResult(device, &io.record, &returned, TRUE) && returned == 12;
}

std::vector<BYTE> ReadWait(HANDLE device, DWORD size, DWORD& error)
{
    std::vector<BYTE> bytes(size);
    Overlapped io;
    DWORD count = 0;
    error = 0;
    if (!ReadFile(device, bytes.data(), size, &count, &io.record) && GetLastError() != ERROR_IO_PENDING) {
        error = GetLastError();
        return {};
    }
    if (!GetOverlappedResult(device, &io.record, &count, TRUE)) {
        error = GetLastError();
        return {};
    }
    // Cuts the buffer to what arrived. An empty result with error 0 is a zero-length read, not a
    // failure.
    bytes.resize(count);
    return bytes;
}

}  // namespace devtest
