/*
 * Rebuilds messages from frames fed one at a time, holding at most one unfinished message between
 * calls. Feed reads the header, drops an unfinished message that the frame does not continue, and
 * hands the body to First or Continue, which check announced sizes against the bytes present.
 * First fills the m_partial fields and Continue advances them; the two counters mean something
 * only while m_partial holds a value. Frames must be fed in arrival order, because a continuation
 * carries no offset of its own.
 */
#include "platform/devices/wire/message_assembler.h"

#include "platform/devices/wire/byte_codec.h"

namespace platform::devices::wire {

namespace {

// A number that matches no enumerator falls out of the switch and gives false, so Feed can cast
// first and reject later.
bool KnownKind(std::uint16_t raw)
{
    switch (static_cast<FrameKind>(raw)) {
    case FrameKind::Open:
    case FrameKind::BulkOut:
    case FrameKind::BulkIn:
    case FrameKind::VendorRequest:
    case FrameKind::EventWait:
    case FrameKind::ResetPipe:
    case FrameKind::CancelPipe:
    case FrameKind::Cancel:
    case FrameKind::Continuation:
    case FrameKind::Completion: return true;
    }
    return false;
}

}  // namespace

MessageAssembler::Result MessageAssembler::Refuse(RequestId id)
{
    Result r;
    r.outcome = Outcome::Refused;
    r.refusedId = id;
    return r;
}

MessageAssembler::Result MessageAssembler::Feed(std::span<const std::uint8_t> frame, bool truncated)
{
    ByteReader header(frame);
    const std::uint16_t rawKind = header.LE16();
    const std::uint16_t flags = header.LE16();
    const std::uint32_t bodyLength = header.LE32();
    const RequestId id = header.LE64();
    // One check covers the four reads. Without a whole header there is no request id to refuse, so
    // the result is Broken and unfinished work is dropped.
    if (!header.Ok()) {
        m_partial.reset();
        return Result{Outcome::Broken};
    }
    const std::span<const std::uint8_t> body = frame.subspan(kHeaderSize);

    std::optional<RequestId> abandoned;
    const bool continuation = static_cast<FrameKind>(rawKind) == FrameKind::Continuation;
    // With request 7 half received, a continuation for 8 drops 7 here and is then refused by
    // Continue, so one result can report both ids.
    if (m_partial && (!continuation || id != m_partial->requestId)) {
        abandoned = m_partial->requestId;
        m_partial.reset();
    }

    Result result;
    if (truncated || bodyLength != body.size() || (flags & ~kFlagMoreFollows) != 0 || !KnownKind(rawKind)) {
        result = Refuse(id);
    } else if (continuation) {
        result = Continue((flags & kFlagMoreFollows) != 0, id, body);
    } else {
        result = First(static_cast<FrameKind>(rawKind), (flags & kFlagMoreFollows) != 0, id, body);
    }
    // After a bad continuation of the message in progress, later parts would leave a gap in its
    // data, so the whole message is dropped. Its id is already in refusedId.
    if (result.outcome == Outcome::Refused && m_partial && m_partial->requestId == id) m_partial.reset();
    result.abandonedId = abandoned;
    return result;
}

MessageAssembler::Result MessageAssembler::First(FrameKind kind, bool more, RequestId id,
                                                 std::span<const std::uint8_t> body)
{
    const bool toServer = m_direction == Direction::ToServer;
    // A server accepts only request kinds; a client accepts only Completion.
    if (IsRequestKind(kind) != toServer || (!toServer && kind != FrameKind::Completion)) return Refuse(id);

    WireMessage m;
    m.kind = kind;
    m.requestId = id;
    ByteReader r(body);
    std::uint32_t total = 0;  // data bytes the whole message carries
    std::size_t fixedSize = 0;
    switch (kind) {
    case FrameKind::Open:
        m.version = r.LE32();
        fixedSize = kOpenBodySize;
        break;
    case FrameKind::BulkOut:
        total = r.LE32();
        fixedSize = kBulkOutFixedSize;
        break;
    case FrameKind::BulkIn:
        m.length = r.LE32();
        fixedSize = kBulkInBodySize;
        if (m.length > kMaxTransferLength) return Refuse(id);
        break;
    case FrameKind::VendorRequest: {
        m.setup.value = r.LE32();
        m.setup.index = r.LE32();
        m.setup.length = r.LE32();
        m.setup.request = r.U8();
        m.setup.requestType = r.U8();
        const std::uint8_t direction = r.U8();
        const std::uint8_t reserved = r.U8();
        if (direction > 1 || reserved != 0) return Refuse(id);
        m.setup.directionIn = direction == 1;
        if (m.setup.length > kMaxTransferLength) return Refuse(id);
        // A device-to-host request announces how much the host takes, not data in this message, so
        // any byte after its fixed part is refused.
        total = m.setup.directionIn ? 0 : m.setup.length;
        fixedSize = kVendorFixedSize;
        break;
    }
    case FrameKind::EventWait: fixedSize = kEventWaitBodySize; break;
    case FrameKind::ResetPipe:
    case FrameKind::CancelPipe:
        m.pipe = r.LE32();
        fixedSize = kPipeBodySize;
        break;
    case FrameKind::Cancel:
        m.target = r.LE64();
        fixedSize = kCancelBodySize;
        break;
    case FrameKind::Completion:
        m.status = r.LE32();
        m.transferred = r.LE32();
        total = r.LE32();
        fixedSize = kCompletionFixedSize;
        break;
    case FrameKind::Continuation: return Refuse(id);
    }
    // This must precede the subspan below, which is undefined when the body is shorter than
    // fixedSize. The limit also bounds the reserve, whose size comes from the sender.
    if (!r.Ok() || total > kMaxTransferLength) return Refuse(id);

    // What follows the fixed part is the first part of the data: never more
    // than announced, never more than one frame's share, and "more follows"
    // exactly when some is still missing.
    const std::span<const std::uint8_t> part = body.subspan(fixedSize);
    // For kinds without data total is 0, so one trailing byte or a set "more follows" flag is
    // refused.
    if (part.size() > total || part.size() > kMaxDataPerFrame || more != (part.size() < total)) return Refuse(id);
    Result result;
    if (m_data == Data::Collect) {
        // Reserving the whole size now spares Continue from reallocating as parts arrive.
        m.data.reserve(total);
        m.data.assign(part.begin(), part.end());
    } else {
        // The part points into the caller's frame, so it is valid only as long as that buffer is
        // left unchanged.
        result.part = part;
        result.partOffset = 0;
    }
    if (!more) {
        result.outcome = Outcome::Complete;
        result.message = std::move(m);
        return result;
    }
    // The copy has to be taken before m is moved into m_partial.
    if (m_data == Data::PassOn) result.message = m;
    m_partial = std::move(m);
    m_partialTotal = total;
    m_partialHave = static_cast<std::uint32_t>(part.size());
    result.outcome = Outcome::Incomplete;
    return result;
}

MessageAssembler::Result MessageAssembler::Continue(bool more, RequestId id, std::span<const std::uint8_t> body)
{
    if (!m_partial || m_partial->requestId != id) return Refuse(id);
    const std::size_t missing = m_partialTotal - m_partialHave;
    // With 100 bytes announced and 60 received, 40 are missing: a body of 40 must have the flag
    // clear, one of 39 must have it set.
    if (body.size() > missing || body.size() > kMaxDataPerFrame || more != (body.size() < missing)) {
        return Refuse(id);
    }
    Result result;
    if (m_data == Data::Collect) {
        m_partial->data.insert(m_partial->data.end(), body.begin(), body.end());
    } else {
        result.part = body;
        // The offset is the count before this part, so it is read before m_partialHave advances.
        result.partOffset = m_partialHave;
    }
    m_partialHave += static_cast<std::uint32_t>(body.size());
    if (more) {
        if (m_data == Data::PassOn) result.message = *m_partial;
        result.outcome = Outcome::Incomplete;
        return result;
    }
    result.outcome = Outcome::Complete;
    result.message = std::move(*m_partial);
    m_partial.reset();
    return result;
}

}  // namespace platform::devices::wire
