#pragma once

// One logical message of the wire protocol (frame_layout.h) and its encoding
// into frames.
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "platform/devices/wire/frame_layout.h"
#include "platform/devices/wire/pipe_types.h"

namespace platform::devices::wire {

struct WireMessage {
    FrameKind kind = FrameKind::Open;
    RequestId requestId = 0;
    std::uint32_t version = 0;       // Open
    std::uint32_t length = 0;        // BulkIn: requested length
    std::uint32_t pipe = 0;          // ResetPipe, CancelPipe
    RequestId target = 0;            // Cancel
    UsbRequestSetup setup;           // VendorRequest
    std::uint32_t status = 0;        // Completion
    std::uint32_t transferred = 0;   // Completion
    std::vector<std::uint8_t> data;  // BulkOut, host-to-device VendorRequest, Completion
};

// Hands the frames of one message, in sending order, to send; every frame is
// at most kMaxFrameSize bytes and is built in scratch (resized to
// kMaxFrameSize once). Stops early and returns false when send does.
// Continuation is not a message of its own and gives no frames.
using FrameSender = std::function<bool(std::span<const std::uint8_t>)>;
bool ForEachFrame(const WireMessage& message, std::vector<std::uint8_t>& scratch, const FrameSender& send);

// The same for a completion whose data lies elsewhere.
bool ForEachCompletionFrame(RequestId id, std::uint32_t status, std::uint32_t transferred,
                            std::span<const std::uint8_t> data, std::vector<std::uint8_t>& scratch,
                            const FrameSender& send);

// The frames of one message as separate buffers.
std::vector<std::vector<std::uint8_t>> EncodeFrames(const WireMessage& message);

// Whether a message of this kind travels from the client to the server.
bool IsRequestKind(FrameKind kind);

}  // namespace platform::devices::wire
