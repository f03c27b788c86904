// The wire protocol itself: the exact bytes of frames, large transfers in
// continuation frames, and malformed frames refused without harm.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <poll.h>

#include <string>

#include "platform/devices/wire/byte_codec.h"
#include "platform/devices/wire/frame_layout.h"
#include "platform/devices/wire/seqpacket.h"
#include "platform/devices/wire/wire_message.h"
#include "tests/common/sim/sim_fixture.h"
#include "tests/sim/test_commands.h"

namespace simtest {
namespace {

namespace wire = platform::devices::wire;
using wire::FrameKind;
using Bytes = std::vector<std::uint8_t>;

// Compares EncodeFrames with hand-written bytes for a read, a command and a completion. Each frame
// starts with the same 16 bytes: kind and flags of two bytes each, the body length in four and the
// request id in eight, low byte first. The length counts only what follows those 16 bytes.
TEST(WireFrames, AreWrittenFieldByFieldLittleEndian)
{
    wire::WireMessage read;
    read.kind = FrameKind::BulkIn;
    read.requestId = 0x0102030405060708;
    read.length = 0x1000;
    const Bytes readFrame{0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x08, 0x07,
                          0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x10, 0x00, 0x00};
    EXPECT_EQ(wire::EncodeFrames(read), std::vector<Bytes>{readFrame});

    wire::WireMessage command;
    command.kind = FrameKind::VendorRequest;
    command.requestId = 7;
    command.setup = EngineCommandSetup();
    const Block12 block = InquiryNew(5);
    command.data.assign(block.begin(), block.end());
    // The body of 28 bytes is 16 of setup plus the 12 of the command block, appended below. The
    // setup has a length field of its own, which holds just the 12.
    Bytes expected{0x04, 0x00, 0x00, 0x00, 28, 0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0,  // header
                   0,    0,    0,    0,                                          // value
                   0,    0,    0,    0,                                          // index
                   12,   0,    0,    0,                                          // length
                   4,    0x40, 0,    0};  // request, request type, direction, zero
    expected.insert(expected.end(), block.begin(), block.end());
    EXPECT_EQ(wire::EncodeFrames(command), std::vector<Bytes>{expected});

    wire::WireMessage done;
    done.kind = FrameKind::Completion;
    done.requestId = 7;
    done.status = 1167;
    done.transferred = 2;
    done.data = {0xAB, 0xCD};
    // The body length 14 is three 32-bit fields, 12 bytes, plus the two data bytes. Status 1167 is
    // 0x048F and so is written 8F 04 00 00.
    const Bytes doneFrame{0x81, 0x00, 0x00, 0x00, 14, 0, 0, 0, 7, 0, 0, 0, 0, 0,    0,
                          0,    0x8F, 0x04, 0,    0,  2, 0, 0, 0, 2, 0, 0, 0, 0xAB, 0xCD};
    EXPECT_EQ(wire::EncodeFrames(done), std::vector<Bytes>{doneFrame});
}

TEST(WireFrames, LargeTransfersTravelInContinuationFramesBothWays)
{
    wire::WireMessage big;
    big.kind = FrameKind::BulkOut;
    big.requestId = 1;
    big.data.assign(200000, 0x11);
    const auto frames = wire::EncodeFrames(big);
    // The loop below indexes kinds by frame number, so any count but four has to end the test
    // here.
    ASSERT_EQ(frames.size(), 4u);
    const std::vector<FrameKind> kinds{FrameKind::BulkOut, FrameKind::Continuation, FrameKind::Continuation,
                                       FrameKind::Continuation};
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(static_cast<FrameKind>(frames[i][0] | frames[i][1] << 8), kinds[i]);
        EXPECT_EQ(frames[i][2], i + 1 < frames.size() ? 1 : 0);  // more follows
        EXPECT_LE(frames[i].size(), wire::kMaxFrameSize);
    }

    auto written = std::make_shared<WrittenData>();
    ServedDevice served("scanner0", sim::J82Profile(), TableWithTestCommands(written));
    auto client = served.Connect();
    Bytes payload(200000);
    // Unlike the constant fill above, the bytes change along the payload, each value standing
    // three times and the pattern repeating after 768 bytes, so misplaced pieces can show in the
    // comparison.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i / 3);
    ASSERT_EQ(client->VendorRequest(EngineCommandSetup(), TestBlock(kTestWrite, 200000), kQuickMs).error, 0u);
    const sim::PipeResult out = client->BulkOut(payload, kQuickMs);
    EXPECT_EQ(out.transferred, 200000u);
    EXPECT_EQ(client->BulkIn(3, kQuickMs).data, (Bytes{0, 0, 0}));
    {
        // The record is shared with the command table of the served device, so it is read under
        // its mutex. A single entry means the frames were joined into one write.
        std::lock_guard<std::mutex> lock(written->mutex);
        ASSERT_EQ(written->writes.size(), 1u);
        EXPECT_EQ(written->writes[0], payload);
    }

    // The other direction: 300000 bytes are more than the 200000 that took four frames, so the
    // client has to join several.
    const Transaction in = SecondGeneration(*client, TestBlock(kTestRead, 300000), 300000);
    ASSERT_TRUE(in.data);
    EXPECT_EQ(in.data->data, TestReadPattern(300000));
    EXPECT_EQ(in.StatusByte(), 0);
}

// A raw connection to a served device, to send what the client never would.
class RawConnection {
public:
    explicit RawConnection(const std::string& endpoint) : m_fd(wire::ConnectTo(endpoint)) {}

    bool Valid() const { return m_fd.Valid(); }

    void Send(const Bytes& frame)
    {
        // MSG_NOSIGNAL turns a send on a closed connection into an error return instead of a
        // SIGPIPE that would end the test program. A failed ASSERT leaves only Send, so the
        // calling test goes on.
        ASSERT_EQ(::send(m_fd.Get(), frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    }

    // The next completion: its request id and status; nullopt when the server
    // closed the connection or sent nothing within 5 s.
    std::optional<std::pair<std::uint64_t, std::uint32_t>> Completion()
    {
        pollfd p{m_fd.Get(), POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return std::nullopt;
        Bytes buffer(wire::kMaxFrameSize);
        const ssize_t n = ::recv(m_fd.Get(), buffer.data(), buffer.size(), 0);
        // The minimum is cast to the signed type so that -1 from a failed recv counts as too
        // short; compared as unsigned it would pass as a huge size. Zero, for a closed connection,
        // ends here too.
        if (n < static_cast<ssize_t>(wire::kHeaderSize + wire::kCompletionFixedSize)) return std::nullopt;
        wire::ByteReader r(std::span<const std::uint8_t>(buffer).first(static_cast<std::size_t>(n)));
        // Skips kind, flags and body length; the kind is not checked, so callers compare just id
        // and status.
        r.LE16();
        r.LE16();
        r.LE32();
        // The id is read into a variable first, because the order in which function arguments are
        // evaluated is not fixed and both values come from the same reader.
        const std::uint64_t id = r.LE64();
        return std::make_pair(id, r.LE32());
    }

    bool ClosedByPeer()
    {
        pollfd p{m_fd.Get(), POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) return false;
        std::uint8_t b;
        // Only an orderly close gives 0. A waiting frame gives 1 and an error gives -1, and both
        // count as not closed.
        return ::recv(m_fd.Get(), &b, 1, 0) == 0;
    }

private:
    wire::UniqueFd m_fd;
};

// A frame with a header of our choosing and the given body.
Bytes Frame(std::uint16_t kind, std::uint16_t flags, std::uint64_t id, const Bytes& body,
            std::optional<std::uint32_t> announcedBody = std::nullopt)
{
    Bytes f(wire::kHeaderSize);
    // Reserved first: without it g++ 12 at -O3 falsely reports the inlined
    // insert's copy as out of bounds (-Warray-bounds).
    f.reserve(wire::kHeaderSize + body.size());
    wire::StoreLE16(f, 0, kind);
    wire::StoreLE16(f, 2, flags);
    // Normally the true body size; announcedBody replaces it to make the header disagree with the
    // frame, as with 100 announced over a body of 4 bytes.
    wire::StoreLE32(f, 4, announcedBody.value_or(static_cast<std::uint32_t>(body.size())));
    wire::StoreLE64(f, 8, id);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

Bytes LE32(std::uint32_t v)
{
    Bytes b(4);
    wire::StoreLE32(b, 0, v);
    return b;
}

Bytes Join(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Builds the 16 fixed bytes of a vendor request in the order the encoding test above spells out,
// with value and index zero. Data, if any, is joined on by the caller.
Bytes Vendor(std::uint32_t length, std::uint8_t direction, std::uint8_t reserved)
{
    Bytes b = Join(Join(LE32(0), LE32(0)), LE32(length));
    b.insert(b.end(), {4, 0x40, direction, reserved});
    return b;
}

constexpr std::uint16_t kBulkOut = 2, kBulkIn = 3, kVendor = 4, kEventWait = 5, kReset = 6, kCancel = 8,
                        kContinuation = 9, kCompletion = 0x81;

// One frame to be refused, with its name. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores; PrintTo makes gtest show it instead of the
// frame's bytes.
struct Malformed {
    const char* name;
    Bytes frame;
    friend void PrintTo(const Malformed& m, std::ostream* os) { *os << m.name; }
};

class MalformedFrame : public testing::TestWithParam<Malformed> {};

// Opens the connection, sends the malformed frame and expects a completion under that frame's id
// with status 87, counted once. Every case must therefore carry id 99. The reset under id 100 then
// shows that the connection still answers.
TEST_P(MalformedFrame, IsRefusedForItsRequestAndTheConnectionStaysUsable)
{
    ServedDevice served;
    RawConnection raw(served.server.Endpoint());
    ASSERT_TRUE(raw.Valid());
    raw.Send(Frame(1, 0, 1, LE32(wire::kProtocolVersion)));
    ASSERT_EQ(raw.Completion(), std::make_pair(std::uint64_t{1}, std::uint32_t{0}));

    raw.Send(GetParam().frame);
    EXPECT_EQ(raw.Completion(), std::make_pair(std::uint64_t{99}, std::uint32_t{87}));
    EXPECT_EQ(served.server.RefusedFrames(), 1u);

    raw.Send(Frame(kReset, 0, 100, LE32(1)));
    EXPECT_EQ(raw.Completion(), std::make_pair(std::uint64_t{100}, std::uint32_t{0}));
    // Nothing reached the engine but the reset.
    const auto log = LogOf("scanner0");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].phase, sim::LogPhase::PipeReset);
}

// Each frame breaks one rule. A bulk write's body is a 32-bit total followed by data, so a total
// of 100 with 10 bytes and no flag falls short, a total of 4 with 10 bytes runs over, and a total
// of 10 with 10 bytes contradicts flag 1, which says more follows. A vendor request of direction 0
// must bring as many bytes as its length says (5 of 12 is refused), while one of direction 1 must
// bring none.
INSTANTIATE_TEST_SUITE_P(
    Frames, MalformedFrame,
    testing::Values(Malformed{"BodyLongerThanReceived", Frame(kBulkIn, 0, 99, LE32(64), 100)},
                    Malformed{"BodyShorterThanReceived", Frame(kBulkIn, 0, 99, LE32(64), 2)},
                    Malformed{"UnknownKind", Frame(0x77, 0, 99, {})},
                    Malformed{"UnknownFlag", Frame(kBulkIn, 0x8000, 99, LE32(64))},
                    Malformed{"FixedPartMissing", Frame(kBulkIn, 0, 99, {1, 2})},
                    Malformed{"DataShortOfItsTotal", Frame(kBulkOut, 0, 99, Join(LE32(100), Bytes(10)))},
                    Malformed{"DataBeyondItsTotal", Frame(kBulkOut, 0, 99, Join(LE32(4), Bytes(10)))},
                    Malformed{"MoreFollowsOnCompleteData", Frame(kBulkOut, 1, 99, Join(LE32(10), Bytes(10)))},
                    Malformed{"TotalBeyondTheLimit",
                              Frame(kBulkOut, 1, 99, Join(LE32(wire::kMaxTransferLength + 1), Bytes(8)))},
                    Malformed{"ReadBeyondTheLimit", Frame(kBulkIn, 0, 99, LE32(wire::kMaxTransferLength + 1))},
                    Malformed{"VendorDirectionTwo", Frame(kVendor, 0, 99, Vendor(0, 2, 0))},
                    Malformed{"VendorReservedByteSet", Frame(kVendor, 0, 99, Vendor(0, 1, 5))},
                    Malformed{"VendorDataShortOfItsLength", Frame(kVendor, 0, 99, Join(Vendor(12, 0, 0), Bytes(5)))},
                    Malformed{"VendorInWithData", Frame(kVendor, 0, 99, Join(Vendor(12, 1, 0), Bytes(12)))},
                    Malformed{"EventWaitWithABody", Frame(kEventWait, 0, 99, {0})},
                    Malformed{"CancelWithAShortBody", Frame(kCancel, 0, 99, {1, 2, 3})},
                    Malformed{"ContinuationOfNothing", Frame(kContinuation, 0, 99, Bytes(8))},
                    Malformed{"CompletionFromAClient", Frame(kCompletion, 0, 99, Bytes(12))},
                    Malformed{"SecondOpen", Frame(1, 0, 99, LE32(wire::kProtocolVersion))}),
    [](const auto& info) { return std::string(info.param.name); });

// Sends faults that need size or a sequence of frames, all on one connection and each under its
// own id, so that a completion can be matched to its step.
TEST(MalformedFrames, OversizedOverflowingAndInterruptedMessagesAreRefused)
{
    ServedDevice served;
    RawConnection raw(served.server.Endpoint());
    raw.Send(Frame(1, 0, 1, LE32(wire::kProtocolVersion)));
    ASSERT_TRUE(raw.Completion());

    // A datagram larger than any frame may be.
    raw.Send(Frame(kBulkOut, 1, 10, Join(LE32(100000), Bytes(wire::kMaxDataPerFrame + 100))));
    EXPECT_EQ(raw.Completion(), std::make_pair(std::uint64_t{10}, std::uint32_t{87}));

    // A continuation carrying more than its message still misses.
    raw.Send(Frame(kBulkOut, 1, 11, Join(LE32(100000), Bytes(wire::kMaxDataPerFrame))));
    // The first frame leaves 100000 minus kMaxDataPerFrame bytes missing. The step depends on that
    // being less than 40000, that is, on kMaxDataPerFrame being above 60000.
    raw.Send(Frame(kContinuation, 0, 11, Bytes(40000)));
    EXPECT_EQ(raw.Completion(), std::make_pair(std::uint64_t{11}, std::uint32_t{87}));

    // Another request in the middle of a message refuses the message.
    raw.Send(Frame(kBulkOut, 1, 12, Join(LE32(100000), Bytes(wire::kMaxDataPerFrame))));
    raw.Send(Frame(kReset, 0, 13, LE32(2)));
    // The refusal of 12 comes first, then the reset that interrupted it is still carried out under
    // its own id.
    EXPECT_EQ(raw.Completion(), std::make_pair(std::uint64_t{12}, std::uint32_t{87}));
    EXPECT_EQ(raw.Completion(), std::make_pair(std::uint64_t{13}, std::uint32_t{0}));

    // The id of a request still pending cannot be used again.
    raw.Send(Frame(kEventWait, 0, 14, {}));
    raw.Send(Frame(kEventWait, 0, 14, {}));
    // This completion answers the second wait. The first one stays pending, which is why the
    // device still counts one request.
    EXPECT_EQ(raw.Completion(), std::make_pair(std::uint64_t{14}, std::uint32_t{87}));
    EXPECT_EQ(served.device.PendingRequestCount(), 1u);
    // One refusal each for ids 10, 11, 12 and 14; the reset, 13, is not among them.
    EXPECT_EQ(served.server.RefusedFrames(), 4u);
}

// Three bytes hold no complete request id, so no completion could be addressed and the connection
// is closed instead. The client connected beforehand to the same server must still get its command
// through.
TEST(MalformedFrames, ADatagramShorterThanAHeaderClosesOnlyItsConnection)
{
    ServedDevice served;
    auto client = served.Connect();
    RawConnection raw(served.server.Endpoint());
    raw.Send({1, 2, 3});
    EXPECT_TRUE(raw.ClosedByPeer());
    EXPECT_EQ(SecondGeneration(*client, InquiryNew(5), 5).StatusByte(), 0);
}

// All three frames use one connection: a read before opening ends with 6, an opening with the next
// version number with 50, and the right version then still succeeds. So neither refusal closes the
// connection or spoils a later opening.
TEST(WireOpen, RequestsBeforeOpenAndOtherVersionsAreRefused)
{
    ServedDevice served;
    RawConnection raw(served.server.Endpoint());
    raw.Send(Frame(kBulkIn, 0, 5, LE32(8)));
    EXPECT_EQ(raw.Completion(), std::make_pair(std::uint64_t{5}, std::uint32_t{6}));
    raw.Send(Frame(1, 0, 6, LE32(wire::kProtocolVersion + 1)));
    EXPECT_EQ(raw.Completion(), std::make_pair(std::uint64_t{6}, std::uint32_t{50}));
    raw.Send(Frame(1, 0, 7, LE32(wire::kProtocolVersion)));
    EXPECT_EQ(raw.Completion(), std::make_pair(std::uint64_t{7}, std::uint32_t{0}));

    std::unique_ptr<DeviceEndpointClient> none;
    // Nothing is served under this name, so connecting reports error 2.
    EXPECT_EQ(DeviceEndpointClient::Connect(served.server.Endpoint() + ".missing", none), 2u);
}

}  // namespace
}  // namespace simtest
