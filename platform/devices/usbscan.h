#pragma once

// The interface of the USB still-image driver's device file: its I/O control
// codes, pipe numbers and the request record of IOCTL_SEND_USB_REQUEST.
//
// On a device file, ReadFile reads the bulk-in pipe and WriteFile writes the
// bulk-out pipe. The I/O controls:
//   IOCTL_CANCEL_IO, IOCTL_RESET_PIPE  input: the pipe number (4 bytes, host
//                                      order); no output
//   IOCTL_SEND_USB_REQUEST             input: an IO_BLOCK_EX record (24 bytes);
//                                      the data stage moves uLength bytes
//                                      from (host to device) or into (device
//                                      to host) the record's pbyData; bytes
//                                      returned: the bytes of the data stage
//   IOCTL_WAIT_ON_DEVICE_EVENT         output: the 16-byte device event; stays
//                                      pending until the device raises one
#include <cstddef>

#include "platform/base/win_types.h"

constexpr DWORD IOCTL_CANCEL_IO = 0x80002004;
constexpr DWORD IOCTL_WAIT_ON_DEVICE_EVENT = 0x80002008;
constexpr DWORD IOCTL_RESET_PIPE = 0x8000201C;
constexpr DWORD IOCTL_SEND_USB_REQUEST = 0x80002024;

// Pipe numbers of IOCTL_CANCEL_IO and IOCTL_RESET_PIPE.
constexpr DWORD READ_DATA_PIPE = 1;   // bulk-in, device to host
constexpr DWORD WRITE_DATA_PIPE = 2;  // bulk-out, host to device

constexpr DWORD USB_DEVICE_EVENT_SIZE = 16;

// IO_BLOCK_EX, the request record of IOCTL_SEND_USB_REQUEST: 24 bytes, every
// field in host (little-endian) order, written and read field by field.
namespace io_block_ex {
constexpr std::size_t kSize = 24;
constexpr std::size_t kOffset = 0;        // 4 bytes: the setup packet's value
constexpr std::size_t kLength = 4;        // 4 bytes: the setup packet's length
constexpr std::size_t kData = 8;          // 8 bytes: address of the data buffer
constexpr std::size_t kIndex = 16;        // 4 bytes: the setup packet's index
constexpr std::size_t kRequest = 20;      // 1 byte: bRequest
constexpr std::size_t kRequestType = 21;  // 1 byte: bmRequestType (bit 7: device to host)
constexpr std::size_t kDirectionIn = 22;  // 1 byte: fTransferDirectionIn, 0 or 1
constexpr std::size_t kPadding = 23;      // 1 byte
}  // namespace io_block_ex
