// The post-imprinter against the simulated engine: golden payloads of the
// parameter, page-setting and control sends, the records read, the ink.
#include <functional>
#include <string>

#include "tests/engine_ops/engine_ops_fixture.h"

namespace enginetest {
namespace {

// Drives the imprinter commands against a J82 profile that has an imprinter, and against the plain
// one that refuses them. The profile built here seeds the values that the read test later expects,
// and it reaches the engine through the fixture's constructor, before a test binds a command set.
// Sends are checked three ways: the command block, the bytes on the wire and the state the engine
// keeps. Reads are checked for host byte order and for what happens to bytes the engine did not
// send.
sim::ModelProfile WithImprinter()
{
    sim::ModelProfile p = sim::J82Profile();
    p.imprinter = true;
    p.imprinterValues.inquiryValue = 0x01020304;
    p.imprinterValues.printedCount = 123456;
    p.imprinterValues.nvmCount = 0xA0B0C0D0;
    p.imprinterValues.ink = {0x40, 0x64};
    return p;
}

class Imprinter : public EngineOpsTest {
protected:
    Imprinter() : EngineOpsTest("scanner0", WithImprinter()) {}
};

TEST_F(Imprinter, TheParameterPayloadIsHeadedAndBigEndian)
{
    Bind(true);
    ImprParameterRecord record;
    record.bytes[0] = 0x11;
    record.bytes[1] = 0x22;
    // The four bytes differ, so a wrong byte order or offset shows: the payload must hold 0, 1, 2,
    // 3 at 7-10.
    record.Set(ImprParameterField::CounterStart, 0x00010203);
    record.Set(ImprParameterField::DateTimePosition, 500);
    // Marks the last of the 39 bytes, so a payload cut short would be noticed.
    record.bytes[38] = 0x7F;
    // The send must do its byte swapping on a copy: the caller's record is compared with this one
    // afterwards.
    const ImprParameterRecord kept = record;
    ASSERT_TRUE(engine.SetImprParameterNew(record));
    EXPECT_EQ(record, kept);

    Bytes expected(39, 0);
    expected[0] = 0x11;
    expected[1] = 0x22;
    // Byte 2 and the length 39 at bytes 3-6 belong to the header; the test does not set them in
    // the record, yet they must be on the wire.
    expected[2] = 1;
    expected[6] = 39;
    expected[8] = 0x01;
    expected[9] = 0x02;
    expected[10] = 0x03;
    expected[25] = 0x01;  // 500 = 0x1F4 at 23-26
    expected[26] = 0xF4;
    expected[38] = 0x7F;
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xAA, 0x202, 39)}));
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{expected}));
    EXPECT_EQ(device.Engine().State().imprinter.parameter, expected);
}

// One control send: the data type goes into the command block, the value into the last payload
// byte, and the effect is judged on the engine's state after the send.
struct ControlCase {
    const char* name;
    std::function<bool(CEngineInterface&)> send;
    std::uint16_t dataType;
    std::uint8_t value;
    std::function<bool(const sim::ImprinterState&)> effect;
};

class ImprinterControl : public Imprinter, public testing::WithParamInterface<ControlCase> {};

TEST_P(ImprinterControl, SendsTheEightByteControl)
{
    const ControlCase& c = GetParam();
    Bind(true);
    // Both flags start set so that Disable and Stop have something to clear.
    device.Engine().ChangeState([](sim::EngineState& s) {
        s.imprinter.enabled = true;
        s.imprinter.printing = true;
    });
    ASSERT_TRUE(c.send(engine));
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xAA, c.dataType, 8)}));
    // Seven header bytes, with the total length 8 at 3-6, and then the value that tells apart two
    // controls of the same data type.
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{{0, 0, 1, 0, 0, 0, 8, c.value}}));
    EXPECT_TRUE(c.effect(device.Engine().State().imprinter));
}

// Enable and Disable share type 0x20C and differ by the value 1 or 0; Start and Stop share 0x20D
// with 1 or 2.
INSTANTIATE_TEST_SUITE_P(Controls, ImprinterControl,
                         testing::Values(ControlCase{"Enable", &CEngineInterface::EnableImprinterNew, 0x20C, 1,
                                                     [](const sim::ImprinterState& s) { return s.enabled; }},
                                         ControlCase{"Disable", &CEngineInterface::DisableImprinterNew, 0x20C, 0,
                                                     [](const sim::ImprinterState& s) {
                                                         // Disabling also ends printing, so both flags must
                                                         // be down.
                                                         return !s.enabled && !s.printing;
                                                     }},
                                         ControlCase{"Start", &CEngineInterface::StartImprinterNew, 0x20D, 1,
                                                     [](const sim::ImprinterState& s) { return s.printing; }},
                                         ControlCase{"Stop", &CEngineInterface::StopImprinterNew, 0x20D, 2,
                                                     [](const sim::ImprinterState& s) { return !s.printing; }},
                                         ControlCase{"Clean", &CEngineInterface::CleanImprinterNew, 0x211, 1,
                                                     [](const sim::ImprinterState& s) { return s.cleanings == 1; }}),
                         [](const testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST_F(Imprinter, ThePageSettingSendsItsOwnLengthWithinTheCallersBuffer)
{
    Bind(true);
    // The filler stands in the four bytes past the 12-byte record; the payload must end before it.
    Bytes record(16, 0xEE);
    record[0] = record[1] = 0;
    record[2] = 1;
    record[3] = 12;  // 12 in host order
    record[4] = record[5] = record[6] = 0;
    ASSERT_TRUE(engine.SetImprPageSettingNew(record.data(), static_cast<DWORD>(record.size())));
    // Unlike the parameter send, this one changes the caller's buffer: the length at 3-6 is
    // big-endian after the call.
    EXPECT_EQ(Bytes(record.begin() + 3, record.begin() + 7), (Bytes{0, 0, 0, 12}));  // turned in place
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xAA, 0x203, 12)}));
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{Bytes(record.begin(), record.begin() + 12)}));

    // A length beyond the buffer, and the classic generation, send nothing.
    ClearSimLog();
    Bytes tooLong(16, 0);
    // One more than the 16 bytes of the buffer, the smallest length that must be refused.
    tooLong[3] = 17;
    const Bytes kept = tooLong;
    EXPECT_FALSE(engine.SetImprPageSettingNew(tooLong.data(), static_cast<DWORD>(tooLong.size())));
    EXPECT_EQ(engine.m_dwLastError, 15u);
    // The length is checked before it is turned, so a refused buffer keeps its host order.
    EXPECT_EQ(tooLong, kept);
    Bind(false);
    EXPECT_FALSE(engine.SetImprPageSettingNew(record.data(), static_cast<DWORD>(record.size())));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(Imprinter, RecordsAndInkComeInHostOrder)
{
    Bind(true);
    ImprInquiryRecord inquiry;
    ASSERT_TRUE(engine.GetImprInquiry(inquiry));
    EXPECT_EQ(inquiry.Get(DWordField{14}), 0x01020304u);
    ImprInfoRecord info;
    ASSERT_TRUE(engine.GetImprInfoNew(info));
    EXPECT_EQ(info.Get(DWordField{3}), 123456u);
    ImprNVMDataRecord nvm;
    // Filled with a nonzero value so that the zeros checked below can only come from the read
    // itself.
    nvm.bytes.fill(0xAA);
    ASSERT_TRUE(engine.GetImprNVMDataNew(nvm));
    EXPECT_EQ(nvm.Get(DWordField{17}), 0xA0B0C0D0u);
    // The command asks for 521 bytes; from there to the end of the record the read must leave
    // zeros, not the old 0xAA.
    for (std::size_t i = 521; i < ImprNVMDataRecord::kSize; ++i) EXPECT_EQ(nvm.bytes[i], 0) << i;
    std::array<BYTE, 2> ink{};
    ASSERT_TRUE(engine.ReadImprInkRemainingNew(ink));
    EXPECT_EQ(ink, (std::array<BYTE, 2>{0x40, 0x64}));
    // The ink read asks for nine bytes, of which two reach the caller.
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xA8, 0x200, 71), NewBlock(0xA8, 0x201, 71),
                                              NewBlock(0xA8, 0x20B, 521), NewBlock(0xA8, 0x20F, 9)}));
}

using NoImprinter = EngineOpsTest;

TEST_F(NoImprinter, TheJ82RefusesImprinterCommands)
{
    Bind(true);
    EXPECT_FALSE(engine.EnableImprinterNew());
    EXPECT_EQ(engine.m_dwLastError, 57u);
    std::array<BYTE, 2> ink{7, 7};
    EXPECT_FALSE(engine.ReadImprInkRemainingNew(ink));
    // A refused read leaves the caller's array as it was.
    EXPECT_EQ(ink, (std::array<BYTE, 2>{7, 7}));
}

}  // namespace
}  // namespace enginetest
