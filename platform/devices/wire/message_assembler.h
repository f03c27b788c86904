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

    // What becomes of a message's data: collected into the message, or
    // passed on frame by frame (Result::part) so that the receiver can place
    // it where it belongs without a copy of the whole.
    enum class Data { Collect, PassOn };

    struct Result {
        Outcome outcome = Outcome::Incomplete;
        // Complete: the whole message. Passing data on, also Incomplete: the
        // message's fields so far, its data left empty.
        WireMessage message;
        RequestId refusedId = 0;
        // A message in progress that this frame interrupted; it is refused too.
        std::optional<RequestId> abandonedId;
        // Passing data on: the part of the message's data this frame carried
        // (within the frame fed), and where it starts in the message's data.
        std::span<const std::uint8_t> part;
        std::uint32_t partOffset = 0;
    };

    explicit MessageAssembler(Direction direction, Data data = Data::Collect) : m_direction(direction), m_data(data) {}

    // One received datagram; truncated when it was larger than the receive
    // buffer (its tail is lost).
    Result Feed(std::span<const std::uint8_t> frame, bool truncated);

private:
    Result First(FrameKind kind, bool more, RequestId id, std::span<const std::uint8_t> body);
    Result Continue(bool more, RequestId id, std::span<const std::uint8_t> body);
    static Result Refuse(RequestId id);

    Direction m_direction;
    Data m_data;
    std::optional<WireMessage> m_partial;
    std::uint32_t m_partialTotal = 0;
    std::uint32_t m_partialHave = 0;  // data bytes of m_partial received so far
};

}  // namespace platform::devices::wire
