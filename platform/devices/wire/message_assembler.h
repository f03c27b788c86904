#pragma once

// Turns the frames received on one connection back into messages, checking
// every announced length against the bytes that really arrived.
#include <cstdint>
#include <optional>
#include <span>

#include "platform/devices/wire/wire_message.h"

namespace platform::devices::wire {

class MessageAssembler {
public:
    enum class Direction { ToServer, ToClient };

    enum class Outcome {
        Incomplete,  // a first or middle part; more frames follow
        Complete,    // `message` holds a whole message
        Refused,     // the frame is malformed; `refusedId` names its request
        Broken,      // not even the header is readable: the connection is unusable
    };

    struct Result {
        Outcome outcome = Outcome::Incomplete;
        WireMessage message;
        RequestId refusedId = 0;
        // A message in progress that this frame interrupted; it is refused too.
        std::optional<RequestId> abandonedId;
    };

    explicit MessageAssembler(Direction direction) : m_direction(direction) {}

    // One received datagram; truncated when it was larger than the receive
    // buffer (its tail is lost).
    Result Feed(std::span<const std::uint8_t> frame, bool truncated);

private:
    Result First(FrameKind kind, bool more, RequestId id, std::span<const std::uint8_t> body);
    Result Continue(bool more, RequestId id, std::span<const std::uint8_t> body);
    static Result Refuse(RequestId id);

    Direction m_direction;
    std::optional<WireMessage> m_partial;
    std::uint32_t m_partialTotal = 0;
};

}  // namespace platform::devices::wire
