#pragma once

// The wire protocol of device endpoints: one Unix-domain SOCK_SEQPACKET
// connection per device handle, one message per pipe operation, every number
// little-endian.
//
// Frame = header (16 bytes) + body (body length bytes):
//
//   offset size  field
//   0      2     kind          (FrameKind below)
//   2      2     flags         bit 0: more follows (the message's data goes on in
//                              Continuation frames); other bits 0
//   4      4     body length   must equal the datagram's size minus 16
//   8      8     request id    chosen by the client, unique among its pending
//                              requests; the completion carries the same id
//
// Bodies (client to server):
//
//   Open (1)           0  4  protocol version (kProtocolVersion)
//                      The first message of a connection; completed with 0 when
//                      the device is present, 1167 when it is unplugged, 50
//                      for another version.
//   BulkOut (2)        0  4  total data length, then the data (first part)
//   BulkIn (3)         0  4  requested length (the host's buffer size)
//   VendorRequest (4)  0  4  value, 4 4 index, 8 4 length, 12 1 request,
//                      13 1 request type, 14 1 direction in (0 or 1), 15 1 zero;
//                      host to device: then exactly `length` data bytes (first
//                      part); device to host: no data
//   EventWait (5)      empty
//   ResetPipe (6)      0  4  pipe number (1 bulk-in, 2 bulk-out)
//   CancelPipe (7)     0  4  pipe number
//   Cancel (8)         0  8  request id of a pending request of this connection
//                      The target is completed first (995 when it was still
//                      pending), then the cancel itself (0, or 1168 when the
//                      target was no longer pending).
//   Continuation (9)   data (next part of the message with the same request id)
//
// Body (server to client):
//
//   Completion (0x81)  0  4  status (Win32 error, 0 success), 4 4 bytes
//                      transferred, 8 4 total data length, then the data (first
//                      part); further parts in Continuation frames
//
// A message's data travels in parts of at most kMaxDataPerFrame bytes: the
// first frame carries the first part and the flag "more follows", every
// Continuation frame the next part, the last part without the flag. A
// connection carries one message at a time in each direction, so the parts of
// one message are never mixed with another's. Every announced length is
// checked against what was received: a frame whose lengths disagree with its
// size, a total beyond kMaxTransferLength, a continuation that overflows its
// message or names another request is refused (completion 87 for its request
// id); a datagram shorter than the header closes the connection.
#include <cstddef>
#include <cstdint>

namespace platform::devices::wire {

constexpr std::uint32_t kProtocolVersion = 1;

enum class FrameKind : std::uint16_t {
    Open = 1,
    BulkOut = 2,
    BulkIn = 3,
    VendorRequest = 4,
    EventWait = 5,
    ResetPipe = 6,
    CancelPipe = 7,
    Cancel = 8,
    Continuation = 9,
    Completion = 0x81,
};

constexpr std::uint16_t kFlagMoreFollows = 0x0001;

// Header.
constexpr std::size_t kKindOffset = 0;
constexpr std::size_t kFlagsOffset = 2;
constexpr std::size_t kBodyLengthOffset = 4;
constexpr std::size_t kRequestIdOffset = 8;
constexpr std::size_t kHeaderSize = 16;
static_assert(kFlagsOffset == kKindOffset + 2 && kBodyLengthOffset == kFlagsOffset + 2 &&
              kRequestIdOffset == kBodyLengthOffset + 4 && kHeaderSize == kRequestIdOffset + 8);

// Fixed parts of the bodies, in bytes, before any data.
constexpr std::size_t kOpenBodySize = 4;      // version
constexpr std::size_t kBulkOutFixedSize = 4;  // total length
constexpr std::size_t kBulkInBodySize = 4;    // requested length
constexpr std::size_t kVendorValueOffset = 0;
constexpr std::size_t kVendorIndexOffset = 4;
constexpr std::size_t kVendorLengthOffset = 8;
constexpr std::size_t kVendorRequestOffset = 12;
constexpr std::size_t kVendorRequestTypeOffset = 13;
constexpr std::size_t kVendorDirectionOffset = 14;
constexpr std::size_t kVendorReservedOffset = 15;
constexpr std::size_t kVendorFixedSize = 16;
static_assert(kVendorIndexOffset == kVendorValueOffset + 4 && kVendorLengthOffset == kVendorIndexOffset + 4 &&
              kVendorRequestOffset == kVendorLengthOffset + 4 && kVendorRequestTypeOffset == kVendorRequestOffset + 1 &&
              kVendorDirectionOffset == kVendorRequestTypeOffset + 1 &&
              kVendorReservedOffset == kVendorDirectionOffset + 1 && kVendorFixedSize == kVendorReservedOffset + 1);
constexpr std::size_t kEventWaitBodySize = 0;
constexpr std::size_t kPipeBodySize = 4;    // pipe number
constexpr std::size_t kCancelBodySize = 8;  // target request id
constexpr std::size_t kCompletionStatusOffset = 0;
constexpr std::size_t kCompletionTransferredOffset = 4;
constexpr std::size_t kCompletionDataLengthOffset = 8;
constexpr std::size_t kCompletionFixedSize = 12;
static_assert(kCompletionTransferredOffset == kCompletionStatusOffset + 4 &&
              kCompletionDataLengthOffset == kCompletionTransferredOffset + 4 &&
              kCompletionFixedSize == kCompletionDataLengthOffset + 4);

// Limits.
constexpr std::size_t kMaxDataPerFrame = 64 * 1024;
constexpr std::size_t kMaxFixedBodySize = 16;
constexpr std::size_t kMaxFrameSize = kHeaderSize + kMaxFixedBodySize + kMaxDataPerFrame;
static_assert(kVendorFixedSize <= kMaxFixedBodySize && kCompletionFixedSize <= kMaxFixedBodySize);
constexpr std::uint32_t kMaxTransferLength = 16u * 1024u * 1024u;

}  // namespace platform::devices::wire
