// The NVRAM block against the simulated engine: read and written in both
// generations and both headers of the second generation's reply, the
// announced size, and the caller's block after a write.
#include <string>

#include "sim/commands/nvram_image.h"
#include "tests/common/j82_model/j82_profile.h"
#include "tests/engine_ops/engine_ops_fixture.h"

namespace enginetest {
namespace {

// Reads and writes the engine's NVRAM block, with each case choosing the command set, the header
// form of the reply and the size the engine announces. The fixture turns the case into a model
// profile, so the simulated engine is already set up when the test body binds. A second-generation
// read takes two steps, five bytes to learn the size and then a READ of that size, while the
// classic read is a single READ of 167 bytes. The remaining tests cover what the two-step read
// does when the size is tiny, short of the full block, or never arrives.
struct NVRAMCase {
    const char* name;
    bool newCommandSet;
    sim::NVRAMReplyHeader header;
    std::uint16_t announced;  // 0: the natural size
    friend void PrintTo(const NVRAMCase& c, std::ostream* os) { *os << c.name; }
};

sim::ModelProfile ProfileOf(const NVRAMCase& c)
{
    sim::ModelProfile p = sim::J82Profile();
    p.nvramReplyHeader = c.header;
    p.nvramAnnouncedSize = c.announced;
    return p;
}

// Google Test sets the parameter before it constructs the fixture, which is why GetParam() may be
// used in the constructor's initializer.
class NVRAMOps : public EngineOpsTest, public testing::WithParamInterface<NVRAMCase> {
protected:
    NVRAMOps() : EngineOpsTest("scanner0", ProfileOf(GetParam())) {}

    // Only reads are chosen here; WriteNVRAM is called alike for both generations and follows the
    // bound command set.
    bool ReadBlock(EngineNVRAMData& nvram)
    {
        return GetParam().newCommandSet ? engine.ReadNVRAMNew(nvram) : engine.ReadNVRAM(nvram);
    }
};

std::string CaseName(const testing::TestParamInfo<NVRAMCase>& info) { return info.param.name; }

using RoundTrip = NVRAMOps;

TEST_P(RoundTrip, ReadsTheModelsBlockAndWritesItBack)
{
    const NVRAMCase& c = GetParam();
    Bind(c.newCommandSet);

    EngineNVRAMData nvram;
    ASSERT_TRUE(ReadBlock(nvram));
    EXPECT_EQ(nvram, j82test::J82NVRAM());  // the simulated J82 and the driver tests' J82 agree
    // The block is 167 bytes; the word-size header adds five (172), the byte-size header four
    // (171). The classic reply has no header, so its case does not use this value.
    const std::size_t size = c.header == sim::NVRAMReplyHeader::WordSize ? 172 : 171;
    EXPECT_EQ(Commands(), c.newCommandSet ? (std::vector<Bytes>{NewBlock(0xA8, 0x69, 5), NewBlock(0xA8, 0x69, size)})
                                          : (std::vector<Bytes>{ClassicBlock(0x28, 0x69, 0x0A0D, 167)}));

    // Values with differing bytes, so that a missing or doubled swap cannot pass unnoticed.
    nvram.Set(NVRAMField::JamCount, 0x01020304);
    nvram.Set(NVRAMField::PowerOffTime, 0x0A0B);
    nvram.Mutable(NVRAMField::SN)[0] = 'X';
    const EngineNVRAMData written = nvram;
    // Drops the READs, so that the counts below see the write alone.
    ClearSimLog();
    ASSERT_TRUE(engine.WriteNVRAM(nvram));
    EXPECT_EQ(nvram, written);  // the caller's block stays in host order

    ASSERT_EQ(Commands().size(), 1u);
    ASSERT_EQ(DataOut().size(), 1u);
    const Bytes payload = DataOut()[0];
    std::size_t at = 0;
    if (c.newCommandSet) {
        EXPECT_EQ(Commands()[0], NewBlock(0xAA, 0x85, 174));
        // 174 is this seven-byte header plus the 167-byte block.
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 7), (Bytes{0, 0, 2, 0, 174, 0, 0x12}));
        // Where the block starts in the payload: JamCount, at byte 81 of the block, is then found
        // at 88-91, and at 81-84 in the classic payload.
        at = 7;
    } else {
        EXPECT_EQ(Commands()[0], ClassicBlock(0x2A, 0x85, 0x12, 167));
        ASSERT_EQ(payload.size(), 167u);
    }
    EXPECT_EQ(Bytes(payload.begin() + static_cast<long>(at + 81), payload.begin() + static_cast<long>(at + 85)),
              (Bytes{1, 2, 3, 4}));  // big-endian on the wire
    const auto stored = device.Engine().State().nvram.written;
    ASSERT_TRUE(stored);
    // The engine stores the block without the header and big-endian: 0x0A0B puts its high byte at
    // 122.
    EXPECT_EQ((*stored)[122], 0x0A);
    EXPECT_EQ((*stored)[123], 0x0B);

    EngineNVRAMData again;
    // Reading back closes the circle: the engine now delivers the written block, and the swaps of
    // write and read must cancel out.
    ASSERT_TRUE(ReadBlock(again));
    EXPECT_EQ(again, written);
}

INSTANTIATE_TEST_SUITE_P(Generations, RoundTrip,
                         testing::Values(NVRAMCase{"Classic", false, sim::NVRAMReplyHeader::WordSize, 0},
                                         NVRAMCase{"SecondWordSizeHeader", true, sim::NVRAMReplyHeader::WordSize, 0},
                                         NVRAMCase{"SecondByteSizeHeader", true, sim::NVRAMReplyHeader::ByteSize, 0}),
                         CaseName);

using AnnouncedSize = NVRAMOps;

// An announced size of 5 or less: one READ, success, and the block cleared.
TEST_P(AnnouncedSize, OfFiveOrLessLeavesTheBlockCleared)
{
    Bind(true);
    EngineNVRAMData nvram;
    // A nonzero filler, so that a cleared block can be told from an untouched one.
    nvram.bytes.fill(0xAA);
    EXPECT_TRUE(engine.ReadNVRAMNew(nvram));
    EXPECT_EQ(nvram, EngineNVRAMData{});
    // The first READ already took five bytes, so no second one may follow.
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xA8, 0x69, 5)}));
}

// Five is the largest size that ends the read after the first step; one lies well below it.
INSTANTIATE_TEST_SUITE_P(Sizes, AnnouncedSize,
                         testing::Values(NVRAMCase{"WordSizeFive", true, sim::NVRAMReplyHeader::WordSize, 5},
                                         NVRAMCase{"WordSizeOne", true, sim::NVRAMReplyHeader::WordSize, 1},
                                         NVRAMCase{"ByteSizeFive", true, sim::NVRAMReplyHeader::ByteSize, 5}),
                         CaseName);

using ShortReply = NVRAMOps;

// A reply shorter than the block: what came is taken, the rest stays zero.
TEST_P(ShortReply, TakesOnlyWhatTheEngineSent)
{
    Bind(true);
    EngineNVRAMData nvram;
    nvram.bytes.fill(0xAA);
    ASSERT_TRUE(engine.ReadNVRAMNew(nvram));
    EXPECT_EQ(Commands().back(), NewBlock(0xA8, 0x69, 100));
    const EngineNVRAMData model = j82test::J82NVRAM();
    EXPECT_EQ(nvram.Get(NVRAMField::JamCount), model.Get(NVRAMField::JamCount));  // byte 81, inside the reply
    EXPECT_EQ(nvram.Text(NVRAMField::SN), model.Text(NVRAMField::SN));
    EXPECT_EQ(nvram.Get(NVRAMField::PowerOffTime), 0u);  // byte 122, beyond it
    // Of the 100 announced bytes five are header, so 95 bytes of the block arrive (0-94) and the
    // rest must be zero rather than the filler.
    for (std::size_t i = 95; i < EngineNVRAMData::kSize; ++i) EXPECT_EQ(nvram.bytes[i], 0) << i;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ShortReply,
                         testing::Values(NVRAMCase{"WordSizeHundred", true, sim::NVRAMReplyHeader::WordSize, 100}),
                         CaseName);

using NVRAMFailures = EngineOpsTest;

TEST_F(NVRAMFailures, AFailedHeaderReadSendsNothingMoreAndLeavesTheBlockCleared)
{
    Bind(true);
    sim::CheckConditionFault fault;
    fault.sense.senseKey = 4;  // hardware error
    fault.sense.asc = 0x44;
    fault.partialBytes = 5;
    // Limits the fault to READ commands, so it strikes the first one, which asks for the size.
    fault.opcode = 0xA8;
    device.Engine().InjectCheckCondition(fault);
    EngineNVRAMData nvram;
    nvram.bytes.fill(0xAA);
    EXPECT_FALSE(engine.ReadNVRAMNew(nvram));
    EXPECT_EQ(nvram, EngineNVRAMData{});
    // Counted by opcode because the automatic REQUEST SENSE after the CHECK CONDITION is in the
    // log too.
    EXPECT_EQ(Commands(0xA8).size(), 1u);
}

}  // namespace
}  // namespace enginetest
