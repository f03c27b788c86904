/*
 * Turns one message into the byte frames that carry it. EncodeFrames takes the fixed fields from
 * FixedBody, puts as much data as the limit allows beside them in a first frame, and sends the
 * rest in Continuation frames with the same request id. The more flag is set on each frame but the
 * last.
 */
#include "sim/wire/wire_message.h"

#include <algorithm>
#include <span>

#include "sim/wire/byte_codec.h"

namespace sim::wire {

namespace {

// The fixed part of a message's first frame, without the header.
std::vector<std::uint8_t> FixedBody(const WireMessage& m)
{
    std::vector<std::uint8_t> body;
    ByteWriter w(body);
    switch (m.kind) {
    case FrameKind::Open: w.LE32(m.version); break;
    // The full data size, not the part in this frame, so the first frame already tells how much
    // the continuations bring in total.
    case FrameKind::BulkOut: w.LE32(static_cast<std::uint32_t>(m.data.size())); break;
    case FrameKind::BulkIn: w.LE32(m.length); break;
    case FrameKind::VendorRequest:
        w.LE32(m.setup.value);
        w.LE32(m.setup.index);
        w.LE32(m.setup.length);
        w.U8(m.setup.request);
        w.U8(m.setup.requestType);
        w.U8(m.setup.directionIn ? 1 : 0);
        // Fills the three single bytes up to four, which makes this body 16 bytes long.
        w.U8(0);
        break;
    case FrameKind::EventWait: break;
    case FrameKind::ResetPipe:
    case FrameKind::CancelPipe: w.LE32(m.pipe); break;
    case FrameKind::Cancel: w.LE64(m.target); break;
    case FrameKind::Completion:
        w.LE32(m.status);
        w.LE32(m.transferred);
        w.LE32(static_cast<std::uint32_t>(m.data.size()));
        break;
    case FrameKind::Continuation: break;
    }
    return body;
}

// An inward vendor request sends no data, even when m.data is filled.
bool CarriesData(const WireMessage& m)
{
    return m.kind == FrameKind::BulkOut || m.kind == FrameKind::Completion ||
           (m.kind == FrameKind::VendorRequest && !m.setup.directionIn);
}

std::vector<std::uint8_t> Frame(FrameKind kind, bool more, RequestId id, std::span<const std::uint8_t> fixed,
                                std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> frame;
    frame.reserve(kHeaderSize + fixed.size() + data.size());
    ByteWriter w(frame);
    w.LE16(static_cast<std::uint16_t>(kind));
    w.LE16(more ? kFlagMoreFollows : 0);
    // Counts this frame's fixed fields and data and leaves the header out.
    w.LE32(static_cast<std::uint32_t>(fixed.size() + data.size()));
    w.LE64(id);
    w.Bytes(fixed);
    w.Bytes(data);
    return frame;
}

}  // namespace

bool IsRequestKind(FrameKind kind)
{
    switch (kind) {
    case FrameKind::Open:
    case FrameKind::BulkOut:
    case FrameKind::BulkIn:
    case FrameKind::VendorRequest:
    case FrameKind::EventWait:
    case FrameKind::ResetPipe:
    case FrameKind::CancelPipe:
    case FrameKind::Cancel: return true;
    default: return false;
    }
}

std::vector<std::vector<std::uint8_t>> EncodeFrames(const WireMessage& message)
{
    std::vector<std::vector<std::uint8_t>> frames;
    // Continuation frames come only from the splitting below, so a message of that kind gives an
    // empty list.
    if (message.kind == FrameKind::Continuation) return frames;
    const std::vector<std::uint8_t> fixed = FixedBody(message);
    const std::span<const std::uint8_t> data =
        CarriesData(message) ? std::span<const std::uint8_t>(message.data) : std::span<const std::uint8_t>();
    // The first frame goes out even without data. With a limit of N, 2N + 1 bytes give frames of
    // N, N and 1 with the flag set, set, clear; exactly 2N bytes give two frames and no empty one
    // at the end.
    std::size_t sent = std::min(data.size(), kMaxDataPerFrame);
    frames.push_back(Frame(message.kind, sent < data.size(), message.requestId, fixed, data.first(sent)));
    while (sent < data.size()) {
        const std::size_t part = std::min(data.size() - sent, kMaxDataPerFrame);
        frames.push_back(Frame(FrameKind::Continuation, sent + part < data.size(), message.requestId, {},
                               data.subspan(sent, part)));
        sent += part;
    }
    return frames;
}

}  // namespace sim::wire
