#pragma once

// SetWindowData: the SET WINDOW parameter block as the driver's scan
// preparation hands it to the command layer, in host order: an 8-byte
// header (6 reserved bytes, then the window descriptor length, 16-bit) and
// the 147-byte WindowDescriptor, so that descriptor byte N is block byte
// N + 8.
//
// The classic generation sends the block itself (ClassicSetWindowPayload):
// the header's length and the multi-byte fields of descriptor bytes 0-64 go
// big-endian, the vendor extension (bytes 65-146) goes as the record holds
// it, which is little-endian. The payload is built from a const block, so
// the caller's block is the same before and after the send. Send it with
// BuildSetWindowBlock(ClassicSetWindowTransferLength(block))
// (engine_command_block.h).
//
// The second generation sends the 96-byte WindowDataNew built from the
// descriptor instead (window_data_new.h).
#include <cstdint>
#include <vector>

#include "driver/device/engine_host_block.h"
#include "driver/device/window_descriptor.h"

struct SetWindowHeader : HostOrderBlock<8> {
    bool operator==(const SetWindowHeader&) const = default;
};
static_assert(sizeof(SetWindowHeader) == 8);

namespace SetWindowHeaderField {
inline constexpr BytesField Reserved{0, 6};
inline constexpr WordField Length{6};  // the window descriptor length
}  // namespace SetWindowHeaderField

struct SetWindowData {
    SetWindowHeader Data;
    WindowDescriptor Desc;

    bool operator==(const SetWindowData&) const = default;
};
static_assert(sizeof(SetWindowData) == 155);

inline constexpr std::size_t kSetWindowDataSize = sizeof(SetWindowData);

// The descriptor length the engine takes, by the window-format word: 71
// when its byte 0 is set, else 66 when byte 1 is, else 62.
std::uint16_t DescriptorLengthOf(DWORD windowFormat);

// The block with the descriptor and the descriptor length given.
SetWindowData MakeSetWindowData(const WindowDescriptor& window, std::uint16_t descriptorLength);

// The classic transfer length: the low byte of the header's Length plus 8,
// modulo 256; command block byte 8 and the number of bytes sent.
std::uint8_t ClassicSetWindowTransferLength(const SetWindowData& block);

// The bytes the classic SET WINDOW sends: the first transfer-length bytes of
// the block's wire form, never more than the 155 bytes the block holds.
std::vector<std::uint8_t> ClassicSetWindowPayload(const SetWindowData& block);
