#pragma once

// The request record of the second generation's command phase: the USB
// still-image driver's IO_BLOCK_EX (platform/devices/usbscan.h), written
// field by field in host order. The control transfer it asks for: request
// type 0x40 (vendor, host to device, device recipient), request 4, value 0,
// index 0, length 12, and the 12 command-block bytes as its data.
#include <array>

#include "platform/devices/usbscan.h"

inline constexpr BYTE kEngineCommandRequest = 4;
inline constexpr BYTE kEngineCommandRequestType = 0x40;
inline constexpr DWORD kEngineCommandBlockLength = 12;

std::array<BYTE, io_block_ex::kSize> BuildEngineCommandRecord(const BYTE* pbyCdb);
