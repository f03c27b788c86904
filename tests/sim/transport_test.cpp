// Both command generations at the transport level, through the client over
// the simulator's socket: the command phase, the data phase, the status, the
// sense that a CHECK CONDITION leaves, and the requests the engine refuses.
#include <gtest/gtest.h>

#include <string>

#include "sim/commands/identity_block.h"
#include "sim/engine/sense_data.h"
#include "tests/common/sim/sim_fixture.h"

namespace simtest {
namespace {

using sim::LogPhase;

// Reads a big-endian 16-bit value: bytes 0x0A 0x20 give 10 * 256 + 32 = 2592. There is no bounds
// check, so callers assert the size first.
std::uint16_t BE16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

// Copies n bytes with their padding blanks, which is why the expected strings below have them too.
// The range at to at + n must lie inside b.
std::string Text(const std::vector<std::uint8_t>& b, std::size_t at, std::size_t n)
{
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST(SecondGenerationTransport, InquiryInTwoStepsReturnsTheProfileIdentity)
{
    ServedDevice served;
    auto client = served.Connect();

    // Step 1: five bytes announce the reply's length.
    const Transaction first = SecondGeneration(*client, InquiryNew(5), 5);
    EXPECT_EQ(first.command.error, 0u);
    EXPECT_EQ(first.command.transferred, 12u);
    ASSERT_TRUE(first.data);
    ASSERT_EQ(first.data->data.size(), 5u);
    // Bytes 3 and 4 hold the length of the whole reply, these five bytes included, so the second
    // inquiry expects exactly this many.
    const std::uint16_t announced = BE16(first.data->data, 3);
    EXPECT_EQ(announced, sim::kSecondGenerationIdentitySize);
    ASSERT_TRUE(first.status);
    // The status phase is three bytes; the last of them is the status byte.
    EXPECT_EQ(first.status->data, (std::vector<std::uint8_t>{0, 0, 0}));

    // Step 2: the low byte of the announced length.
    const Transaction second = SecondGeneration(*client, InquiryNew(static_cast<std::uint8_t>(announced)), announced);
    ASSERT_TRUE(second.data);
    const std::vector<std::uint8_t>& reply = second.data->data;
    // Checked with an assertion because the lines below read at fixed offsets.
    ASSERT_EQ(reply.size(), announced);
    EXPECT_EQ(reply[5], 6);  // a scanner
    // The texts are not at fixed places: the words at 8, 10 and 12 hold the offsets of vendor,
    // product and revision within the reply.
    EXPECT_EQ(Text(reply, BE16(reply, 8), 8), "STRAVO  ");
    EXPECT_EQ(Text(reply, BE16(reply, 10), 16), "J82             ");
    EXPECT_EQ(Text(reply, BE16(reply, 12), 4), "1.00");
    EXPECT_EQ(BE16(reply, 58), 600);   // optical resolution
    // 2592 / 300 is 8.64 inches, and the length below, 4200 / 300, is 14 inches.
    EXPECT_EQ(BE16(reply, 25), 2592);  // ADF width, 1/300 inch
    EXPECT_EQ(BE16(reply, 28), 4200);  // ADF length
    EXPECT_EQ(reply[76], 4);           // buttons
    EXPECT_NE(reply[90] & 0x02, 0);    // double-feed buttons
    EXPECT_EQ(second.StatusByte(), 0);

    // The log holds the command block as sent and the phases in order.
    const auto log = LogOf("scanner0");
    // Two inquiries of three phases each: command, data, status.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].phase, LogPhase::Command);
    const Block12 sent = InquiryNew(5);
    EXPECT_EQ(log[0].bytes, std::vector<std::uint8_t>(sent.begin(), sent.end()));
    EXPECT_EQ(log[0].pipe, sim::kControlChannel);
    EXPECT_EQ(log[1].phase, LogPhase::DataIn);
    EXPECT_EQ(log[1].length, 5u);
    EXPECT_EQ(log[2].phase, LogPhase::Status);
    EXPECT_EQ(log[3].phase, LogPhase::Command);
    EXPECT_EQ(log[4].phase, LogPhase::DataIn);
    EXPECT_EQ(log[5].phase, LogPhase::Status);
}

TEST(SecondGenerationTransport, AnnouncedIdentityLengthComesFromTheProfile)
{
    sim::ModelProfile profile = sim::J82Profile();
    // 300 is 0x012C, too large for the single length byte of the inquiry block; its low byte 0x2C
    // is 44.
    profile.identityReplyLength = 300;
    ServedDevice served("scanner0", profile);
    auto client = served.Connect();
    const Transaction first = SecondGeneration(*client, InquiryNew(5), 5);
    ASSERT_TRUE(first.data);
    EXPECT_EQ(BE16(first.data->data, 3), 300);
    // Asked for the low byte of 300, the engine sends 44 bytes.
    const Transaction second = SecondGeneration(*client, InquiryNew(300 & 0xFF), 300);
    ASSERT_TRUE(second.data);
    // The client was ready for 300 bytes, but the engine goes by the length in the block. The
    // shorter transfer ends the read without an error.
    EXPECT_EQ(second.data->data.size(), 44u);
    EXPECT_EQ(second.StatusByte(), 0);
}

// Checks the classic form in which the block goes out on the bulk-out pipe, first with a ready
// unit and then with one set to not ready.
TEST(ClassicTransport, TestUnitReadyIsTenBytesOnBulkOutAndOneStatusByte)
{
    ServedDevice served;
    auto client = served.Connect();
    const Transaction ready = Classic(*client, Block10{0x00}, 0);
    EXPECT_EQ(ready.command.transferred, 10u);
    ASSERT_TRUE(ready.status);
    EXPECT_EQ(ready.status->data, std::vector<std::uint8_t>{0});

    sim::SenseData notReady;
    notReady.senseKey = sim::kSenseNotReady;
    notReady.asc = 0x04;
    // From here on TEST UNIT READY ends with status 2 (CHECK CONDITION), and the sense read next
    // tells why.
    served.device.SetUnitCondition(notReady);
    EXPECT_EQ(Classic(*client, Block10{0x00}, 0).StatusByte(), 2);
    // Byte 4 of the classic block is the number of bytes wanted, so the reply is 22 bytes long.
    // The sense key is in byte 2 and the additional code in byte 12.
    const Transaction sense = Classic(*client, Block10{0x03, 0, 0, 0, 22}, 22);
    ASSERT_TRUE(sense.data);
    ASSERT_EQ(sense.data->data.size(), 22u);
    EXPECT_EQ(sense.data->data[2], sim::kSenseNotReady);
    EXPECT_EQ(sense.data->data[12], 0x04);

    const auto log = LogOf("scanner0");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].phase, LogPhase::Command);
    // TEST UNIT READY has opcode 0, so its logged block is ten zero bytes.
    EXPECT_EQ(log[0].bytes, std::vector<std::uint8_t>(10, 0));
    EXPECT_EQ(log[0].pipe, sim::kWritePipe);
}

TEST(ClassicTransport, InquiryAnnouncesTheBlockAfterFiveBytes)
{
    ServedDevice served;
    auto client = served.Connect();
    const Transaction first = Classic(*client, Block10{0x12, 0, 0, 0, 5}, 5);
    ASSERT_TRUE(first.data);
    ASSERT_EQ(first.data->data.size(), 5u);
    EXPECT_EQ(first.data->data[0], 6);
    // Byte 4 counts the bytes that follow the first five: 154 here, so the full reply is 154 + 5 =
    // 159. The second-generation reply announces its total instead.
    const std::uint8_t n = first.data->data[4];
    EXPECT_EQ(n + 5, 159);
    const Transaction full = Classic(*client, Block10{0x12, 0, 0, 0, static_cast<std::uint8_t>(n + 5)}, n + 5);
    ASSERT_TRUE(full.data);
    ASSERT_EQ(full.data->data.size(), 159u);
    EXPECT_EQ(Text(full.data->data, 32, 4), "1.00");
    EXPECT_EQ(BE16(full.data->data, 85), 2592);
    EXPECT_EQ(full.StatusByte(), 0);
}

// A CHECK CONDITION leaves its sense pending; REQUEST SENSE reads and clears it.
struct SenseCase {
    const char* name;
    // Selects the generation, and with it the block size, the sense length and the offsets used in
    // the test.
    bool second;
    friend void PrintTo(const SenseCase& c, std::ostream* os) { *os << c.name; }
};

class CheckCondition : public testing::TestWithParam<SenseCase> {};

// One test body for both generations: provoke an error with an unknown opcode, read the sense,
// then read it again to see that it has been cleared.
TEST_P(CheckCondition, RequestSenseGivesTheSenseOnceThenNoSense)
{
    ServedDevice served;
    auto client = served.Connect();
    const bool second = GetParam().second;
    // Opcode 0xC0 is not in the default command table, so the engine answers with CHECK CONDITION.
    // There is no data phase.
    auto unknownCommand = [&] {
        return second ? SecondGeneration(*client, Block12{0xC0}, 0) : Classic(*client, Block10{0xC0}, 0);
    };
    auto requestSense = [&] {
        return second ? SecondGeneration(*client, RequestSenseNew(), 44)
                      : Classic(*client, Block10{0x03, 0, 0, 0, 32}, 32);
    };
    // The sense key and additional code sit at 5 and 7 in the second-generation reply, at 2 and 12
    // in the classic one.
    const std::size_t keyAt = second ? 5 : 2;
    const std::size_t ascAt = second ? 7 : 12;

    EXPECT_EQ(unknownCommand().StatusByte(), 2);
    const Transaction sense = requestSense();
    ASSERT_TRUE(sense.data);
    ASSERT_EQ(sense.data->data.size(), second ? 44u : 32u);
    EXPECT_EQ(sense.data->data[keyAt], sim::kSenseIllegalRequest);
    EXPECT_EQ(sense.data->data[ascAt], 0x20);  // invalid operation code
    // REQUEST SENSE itself succeeds even though the sense it carries describes an error.
    EXPECT_EQ(sense.StatusByte(), 0);

    const Transaction again = requestSense();
    ASSERT_TRUE(again.data);
    EXPECT_EQ(again.data->data[keyAt], sim::kSenseNoSense);
    EXPECT_EQ(again.data->data[ascAt], 0);
    EXPECT_FALSE(served.device.Sense().pending);

    // The log marks the raised sense between the command and its status.
    const auto log = LogOf("scanner0");
    // Guards the index below. A command that raises a sense has one more log entry than its
    // phases.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[1].phase, LogPhase::Sense);
    EXPECT_EQ(log[1].opcode, 0xC0);
}

INSTANTIATE_TEST_SUITE_P(BothGenerations, CheckCondition,
                         testing::Values(SenseCase{"Classic", false}, SenseCase{"Second", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Encodes one sense in both layouts without a device. The bytes of the multi-byte fields all
// differ, apart from the zero top bytes of two page values, so a swapped field or byte order shows
// up.
TEST(SenseReply, FieldsLandAtTheirOffsetsInBothFormats)
{
    sim::SenseData s;
    s.senseKey = sim::kSenseMediumError;
    s.incorrectLength = true;
    s.asc = 0x80;
    s.ascq = 0x04;
    s.information = 0x01020304;
    s.pageValue1 = 0x00AABBCC;
    s.pageValue2 = 0x00DDEEFF;
    s.pageValue3 = 0x11223344;
    s.additionalSense = 0x55667788;

    const auto second = sim::EncodeSecondGenerationSense(s, 44);
    ASSERT_EQ(second.size(), 44u);
    EXPECT_EQ(second[4], 0x70);
    EXPECT_EQ(second[5], 0x23);  // key 3 with the ILI bit
    EXPECT_EQ(second[7], 0x80);
    EXPECT_EQ(second[8], 0x04);
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin() + 9, second.begin() + 13),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // The first two page values have four bytes each in this format, so the zero top byte is sent
    // as well.
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin() + 19, second.begin() + 23),
              (std::vector<std::uint8_t>{0x00, 0xAA, 0xBB, 0xCC}));
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin() + 23, second.begin() + 27),
              (std::vector<std::uint8_t>{0x00, 0xDD, 0xEE, 0xFF}));
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin() + 27, second.begin() + 31),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(std::vector<std::uint8_t>(second.begin() + 33, second.begin() + 37),
              (std::vector<std::uint8_t>{0x55, 0x66, 0x77, 0x88}));

    const auto classic = sim::EncodeClassicSense(s, 32);
    ASSERT_EQ(classic.size(), 32u);
    EXPECT_EQ(classic[2], 0x23);
    EXPECT_EQ(std::vector<std::uint8_t>(classic.begin() + 3, classic.begin() + 7),
              (std::vector<std::uint8_t>{1, 2, 3, 4}));
    // The additional length counts what follows byte 7: 32 - 8 = 24.
    EXPECT_EQ(classic[7], 24);
    EXPECT_EQ(classic[12], 0x80);
    EXPECT_EQ(classic[13], 0x04);
    EXPECT_EQ(std::vector<std::uint8_t>(classic.begin() + 18, classic.begin() + 22),
              (std::vector<std::uint8_t>{0x55, 0x66, 0x77, 0x88}));
    // In the classic format the first two page values have three bytes each and lie side by side,
    // so 0x00AABBCC loses its top byte. Values that need more than 24 bits would not fit.
    EXPECT_EQ(std::vector<std::uint8_t>(classic.begin() + 22, classic.begin() + 28),
              (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
    EXPECT_EQ(std::vector<std::uint8_t>(classic.begin() + 28, classic.begin() + 32),
              (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44}));
    // A smaller requested length gives a reply of just that size.
    EXPECT_EQ(sim::EncodeClassicSense(s, 22).size(), 22u);
}

// Reads the sense with the form that RequestSenseNew(true) builds. The first reply carries the
// unit attention with status 0, and the second shows that reading it has cleared it.
TEST(SecondGenerationTransport, TestUnitReadyFormOfRequestSenseReportsTheUnitCondition)
{
    ServedDevice served;
    auto client = served.Connect();
    sim::SenseData attention;
    attention.senseKey = sim::kSenseUnitAttention;
    attention.asc = 0x29;
    served.device.SetPendingSense(attention);
    const Transaction first = SecondGeneration(*client, RequestSenseNew(true), 44);
    ASSERT_TRUE(first.data);
    EXPECT_EQ(first.data->data[5], sim::kSenseUnitAttention);
    EXPECT_EQ(first.data->data[7], 0x29);
    EXPECT_EQ(first.StatusByte(), 0);
    const Transaction second = SecondGeneration(*client, RequestSenseNew(true), 44);
    ASSERT_TRUE(second.data);
    EXPECT_EQ(second.data->data[5], sim::kSenseNoSense);
}

// Requests the engine does not take as a command are stalled (31).
struct RefusedRequest {
    const char* name;
    sim::UsbRequestSetup setup;
    // The bytes to send, either with the control request or on bulk-out; empty for the
    // device-to-host case.
    std::vector<std::uint8_t> data;
    // Chooses BulkOut instead of VendorRequest; setup is then ignored.
    bool onBulkOut;
    friend void PrintTo(const RefusedRequest& r, std::ostream* os) { *os << r.name; }
};

class EngineRefuses : public testing::TestWithParam<RefusedRequest> {};

TEST_P(EngineRefuses, WithAGeneralFailureAndStaysUsable)
{
    ServedDevice served;
    auto client = served.Connect();
    const RefusedRequest& r = GetParam();
    const sim::PipeResult result = r.onBulkOut ? client->BulkOut(r.data, kQuickMs)
                                               : client->VendorRequest(r.setup, r.data, kQuickMs);
    EXPECT_EQ(result.error, 31u);
    // A refusal must not leave the device stalled, so an ordinary command has to work right after
    // it.
    EXPECT_EQ(SecondGeneration(*client, RequestSenseNew(), 44).StatusByte(), 0);
}

// Builds a control request without touching value and index; the two cases that need those set
// them afterwards.
sim::UsbRequestSetup Setup(std::uint8_t type, std::uint8_t request, std::uint32_t length, bool in = false)
{
    sim::UsbRequestSetup s;
    s.requestType = type;
    s.request = request;
    s.length = length;
    s.directionIn = in;
    return s;
}

// The control cases start from type 0x40, request 4 and 12 bytes and vary one aspect each, such as
// 10 bytes for ShortCommandRequest. The last case writes 6 bytes to bulk-out, where a classic
// command would be 10.
INSTANTIATE_TEST_SUITE_P(
    Requests, EngineRefuses,
    testing::Values(RefusedRequest{"OtherVendorRequest", Setup(0x40, 5, 12), std::vector<std::uint8_t>(12), false},
                    RefusedRequest{"ShortCommandRequest", Setup(0x40, 4, 10), std::vector<std::uint8_t>(10), false},
                    RefusedRequest{"DeviceToHost", Setup(0xC0, 4, 12, true), {}, false},
                    RefusedRequest{"StandardRequestType", Setup(0x00, 4, 12), std::vector<std::uint8_t>(12), false},
                    RefusedRequest{"NonZeroValue",
                                   [] {
                                       // A lambda called on the spot, because Setup has no
                                       // parameter for value.
                                       sim::UsbRequestSetup s = Setup(0x40, 4, 12);
                                       s.value = 1;
                                       return s;
                                   }(),
                                   std::vector<std::uint8_t>(12), false},
                    RefusedRequest{"NonZeroIndex",
                                   [] {
                                       sim::UsbRequestSetup s = Setup(0x40, 4, 12);
                                       s.index = 1;
                                       return s;
                                   }(),
                                   std::vector<std::uint8_t>(12), false},
                    RefusedRequest{"SixByteWriteWhileIdle", {}, std::vector<std::uint8_t>(6), true}),
    [](const auto& info) { return std::string(info.param.name); });

// Covers both orders: an event raised before anyone waits is kept for the next wait, and an event
// raised during a wait completes it.
TEST(DeviceEvents, QueuedOrPendingEventsReachTheWaitOfAnyHandle)
{
    ServedDevice served;
    auto commands = served.Connect();
    auto buttons = served.Connect();

    sim::DeviceEvent press{};
    press[0] = 0x81;  // one button
    press[1] = 2;
    press[6] = 7;
    served.device.RaiseEvent(press);
    const sim::PipeResult queued = buttons->EventWait(kQuickMs);
    EXPECT_EQ(queued.error, 0u);
    EXPECT_EQ(queued.data, std::vector<std::uint8_t>(press.begin(), press.end()));

    // A pending wait on one handle does not hold up commands on the other.
    const DeviceEndpointClient::Started wait = buttons->StartEventWait();
    ASSERT_EQ(wait.error, 0u);
    // Makes sure the wait has reached the device before the command is sent; otherwise the command
    // might simply have run first and proved nothing.
    ASSERT_TRUE(served.device.WaitForPendingRequests(1, kQuickMs));
    EXPECT_EQ(SecondGeneration(*commands, InquiryNew(5), 5).StatusByte(), 0);
    // A wait of 0 ms only looks: the request is still pending and can be waited for again below.
    EXPECT_FALSE(buttons->Wait(wait.id, 0));
    // A changed byte tells this event from the first one, so a repeat of the old event would be
    // noticed.
    press[1] = 3;
    served.device.RaiseEvent(press);
    const auto delivered = buttons->Wait(wait.id, kQuickMs);
    ASSERT_TRUE(delivered);
    EXPECT_EQ(delivered->transferred, 16u);
    EXPECT_EQ(delivered->data[1], 3);
}

}  // namespace
}  // namespace simtest
