/*
 * Encodes a message into one first frame and as many continuations as its data needs. ForEachFrame
 * writes the fixed fields through FixedBody, while ForEachCompletionFrame writes them itself for
 * data held elsewhere; both then let SendParts add headers, split the data and call send. All
 * frames of a message are built in the same scratch buffer, one over the other, so send must be
 * done with the bytes before it returns. The layout has to match what MessageAssembler reads.
 */
#include "platform/devices/wire/wire_message.h"

#include <algorithm>

#include "platform/devices/wire/byte_codec.h"

namespace platform::devices::wire {

namespace {

// The fixed part of a message's first frame (after the header), written in
// place; its size.
std::size_t FixedBody(const WireMessage& m, std::span<std::uint8_t> out)
{
    switch (m.kind) {
    case FrameKind::Open: StoreLE32(out, 0, m.version); return kOpenBodySize;
    // MessageAssembler refuses totals above kMaxTransferLength, so callers must keep the data
    // within it.
    case FrameKind::BulkOut: StoreLE32(out, 0, static_cast<std::uint32_t>(m.data.size())); return kBulkOutFixedSize;
    case FrameKind::BulkIn: StoreLE32(out, 0, m.length); return kBulkInBodySize;
    case FrameKind::VendorRequest:
        StoreLE32(out, kVendorValueOffset, m.setup.value);
        StoreLE32(out, kVendorIndexOffset, m.setup.index);
        // For host-to-device requests this field also announces the data, so it must equal
        // data.size(). A length of 8 with 5 data bytes gives a single frame without "more
        // follows", which MessageAssembler refuses.
        StoreLE32(out, kVendorLengthOffset, m.setup.length);
        out[kVendorRequestOffset] = m.setup.request;
        out[kVendorRequestTypeOffset] = m.setup.requestType;
        out[kVendorDirectionOffset] = m.setup.directionIn ? 1 : 0;
        // The reserved byte is written each time because scratch may hold bytes of an earlier
        // frame, and the receiver refuses any value but 0.
        out[kVendorReservedOffset] = 0;
        return kVendorFixedSize;
    case FrameKind::EventWait: return kEventWaitBodySize;
    case FrameKind::ResetPipe:
    case FrameKind::CancelPipe: StoreLE32(out, 0, m.pipe); return kPipeBodySize;
    case FrameKind::Cancel: StoreLE64(out, 0, m.target); return kCancelBodySize;
    case FrameKind::Completion:
        StoreLE32(out, kCompletionStatusOffset, m.status);
        StoreLE32(out, kCompletionTransferredOffset, m.transferred);
        StoreLE32(out, kCompletionDataLengthOffset, static_cast<std::uint32_t>(m.data.size()));
        return kCompletionFixedSize;
    case FrameKind::Continuation: return 0;
    }
    return 0;
}

// These are the kinds for which MessageAssembler::First can expect data; bytes sent with any other
// kind would be refused.
bool CarriesData(const WireMessage& m)
{
    return m.kind == FrameKind::BulkOut || m.kind == FrameKind::Completion ||
           (m.kind == FrameKind::VendorRequest && !m.setup.directionIn);
}

// bodyLength counts everything after the header: fixed part plus data in a first frame, data alone
// in a continuation.
void PutHeader(std::span<std::uint8_t> frame, FrameKind kind, bool more, RequestId id, std::size_t bodyLength)
{
    StoreLE16(frame, kKindOffset, static_cast<std::uint16_t>(kind));
    StoreLE16(frame, kFlagsOffset, more ? kFlagMoreFollows : 0);
    StoreLE32(frame, kBodyLengthOffset, static_cast<std::uint32_t>(bodyLength));
    StoreLE64(frame, kRequestIdOffset, id);
}

// The first frame (header, the fixed part already in scratch after the
// header, the first part of the data), then the continuations.
bool SendParts(FrameKind kind, RequestId id, std::size_t fixedSize, std::span<const std::uint8_t> data,
               std::vector<std::uint8_t>& scratch, const FrameSender& send)
{
    const std::span<std::uint8_t> frame(scratch);
    // Data of twice kMaxDataPerFrame plus 1 gives three frames: two full ones with "more follows"
    // set, then one byte with it clear. Empty data, or exactly one full share, gives a single
    // frame with the flag clear.
    std::size_t sent = std::min(data.size(), kMaxDataPerFrame);
    PutHeader(frame, kind, sent < data.size(), id, fixedSize + sent);
    std::copy_n(data.begin(), sent, frame.begin() + static_cast<std::ptrdiff_t>(kHeaderSize + fixedSize));
    if (!send(frame.first(kHeaderSize + fixedSize + sent))) return false;
    // Each continuation overwrites scratch from the start, fixed part included, which is why the
    // first frame must already have been sent.
    while (sent < data.size()) {
        const std::size_t part = std::min(data.size() - sent, kMaxDataPerFrame);
        PutHeader(frame, FrameKind::Continuation, sent + part < data.size(), id, part);
        std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(sent), part,
                    frame.begin() + static_cast<std::ptrdiff_t>(kHeaderSize));
        if (!send(frame.first(kHeaderSize + part))) return false;
        sent += part;
    }
    return true;
}

}  // namespace

// Completion and Continuation give false. MessageAssembler::First relies on this to refuse frames
// that travel the wrong way.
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

bool ForEachFrame(const WireMessage& message, std::vector<std::uint8_t>& scratch, const FrameSender& send)
{
    // Returning true without calling send means that EncodeFrames yields an empty list for this
    // kind.
    if (message.kind == FrameKind::Continuation) return true;
    // A buffer that already has this size is left as it is, so a caller can reuse one scratch for
    // many messages without new allocations.
    scratch.resize(kMaxFrameSize);
    const std::size_t fixedSize = FixedBody(message, std::span<std::uint8_t>(scratch).subspan(kHeaderSize));
    // Data left in a message whose kind carries none is ignored rather than sent.
    const std::span<const std::uint8_t> data = CarriesData(message) ? std::span<const std::uint8_t>(message.data)
                                                                    : std::span<const std::uint8_t>();
    return SendParts(message.kind, message.requestId, fixedSize, data, scratch, send);
}

bool ForEachCompletionFrame(RequestId id, std::uint32_t status, std::uint32_t transferred,
                            std::span<const std::uint8_t> data, std::vector<std::uint8_t>& scratch,
                            const FrameSender& send)
{
    // data must not point into scratch, since the resize and the fields written below would
    // disturb it before it is copied.
    scratch.resize(kMaxFrameSize);
    const std::span<std::uint8_t> fixed = std::span<std::uint8_t>(scratch).subspan(kHeaderSize);
    StoreLE32(fixed, kCompletionStatusOffset, status);
    StoreLE32(fixed, kCompletionTransferredOffset, transferred);
    StoreLE32(fixed, kCompletionDataLengthOffset, static_cast<std::uint32_t>(data.size()));
    return SendParts(FrameKind::Completion, id, kCompletionFixedSize, data, scratch, send);
}

std::vector<std::vector<std::uint8_t>> EncodeFrames(const WireMessage& message)
{
    std::vector<std::vector<std::uint8_t>> frames;
    std::vector<std::uint8_t> scratch;
    // Each frame is copied because the span shows scratch, which the next frame overwrites. The
    // callback does not return false, so the overall result needs no check.
    ForEachFrame(message, scratch, [&](std::span<const std::uint8_t> frame) {
        frames.emplace_back(frame.begin(), frame.end());
        return true;
    });
    return frames;
}

}  // namespace platform::devices::wire
