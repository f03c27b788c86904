// READ of both generations reaches the handler of its data type: the block's
// type, qualifier and length decoded per generation, the reply cut to the
// length asked for, and an unknown type refused as an invalid block field.
#include <gtest/gtest.h>

#include "sim/engine/sense_data.h"
#include "tests/common/sim/sim_fixture.h"

namespace simtest {
namespace {

// What the handler was given. The test and the handler share one instance, so the test can read
// the decoded values after the transaction.
struct SeenTransfer {
    std::uint16_t dataType = 0;
    std::uint16_t qualifier = 0;
    std::uint32_t length = 0;
};

// Adds a recording handler for one type to the default commands. It returns ten bytes whatever the
// length, more than the 4 or 6 the tests ask for, so the cut to the requested length must happen
// outside the handler.
sim::CommandTable TableWithReadType(std::uint16_t type, std::shared_ptr<SeenTransfer> seen)
{
    sim::CommandTable table = sim::DefaultCommandTable();
    // The pointer is captured by value, which keeps the record alive as long as the table holds
    // the handler.
    table.DataTypes().RegisterRead(type, [seen](sim::CommandContext&, const sim::DataTransfer& transfer) {
        *seen = {transfer.dataType, transfer.qualifier, transfer.length};
        return sim::CommandResult::In(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    });
    return table;
}

TEST(DataTransferCommands, SecondGenerationReadDecodesTypeAndLengthAndCutsTheReply)
{
    auto seen = std::make_shared<SeenTransfer>();
    ServedDevice served("scanner0", sim::J82Profile(), TableWithReadType(0x20B, seen));
    auto client = served.Connect();

    // Bytes 3 and 4 give the type, high byte first: 0x02 and 0x0B make 0x20B. The 4 in byte 10 is
    // the low end of the length.
    const Block12 block{0xA8, 0, 0, 0x02, 0x0B, 0, 0, 0, 0, 0, 4, 0};
    const Transaction read = SecondGeneration(*client, block, 4);
    ASSERT_TRUE(read.data);
    EXPECT_EQ(read.data->data, (std::vector<std::uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(read.StatusByte(), 0);
    EXPECT_EQ(seen->dataType, 0x20B);
    EXPECT_EQ(seen->length, 4u);
}

TEST(DataTransferCommands, ClassicReadDecodesTypeQualifierAndTwentyFourBitLength)
{
    auto seen = std::make_shared<SeenTransfer>();
    ServedDevice served("scanner0", sim::J82Profile(), TableWithReadType(0x69, seen));
    auto client = served.Connect();

    // The classic layout has a one-byte type in byte 2, the qualifier in bytes 4 and 5 (0x0A and
    // 0x0D make 0x0A0D) and the length in bytes 6 to 8, here 6.
    const Block10 block{0x28, 0, 0x69, 0, 0x0A, 0x0D, 0, 0, 6, 0};
    const Transaction read = Classic(*client, block, 6);
    ASSERT_TRUE(read.data);
    EXPECT_EQ(read.data->data.size(), 6u);
    EXPECT_EQ(seen->dataType, 0x69);
    EXPECT_EQ(seen->qualifier, 0x0A0D);
    EXPECT_EQ(seen->length, 6u);
}

TEST(DataTransferCommands, UnknownTypeIsAnInvalidFieldOfTheBlock)
{
    ServedDevice served;
    auto client = served.Connect();

    // Bytes 3 and 4 make type 0x7E77, for which the default table has no read handler.
    const Block12 block{0xA8, 0, 0, 0x7E, 0x77, 0, 0, 0, 0, 0, 4, 0};
    EXPECT_EQ(SecondGeneration(*client, block, 4).StatusByte(), 2);
    // The status byte only says that the command failed; the reason has to be fetched with a
    // second command.
    const Transaction sense = SecondGeneration(*client, RequestSenseNew(), 44);
    ASSERT_TRUE(sense.data);
    ASSERT_GE(sense.data->data.size(), 9u);
    // The sense key is the low half of byte 5, so the upper bits are masked off.
    EXPECT_EQ(sense.data->data[5] & 0x0F, sim::kSenseIllegalRequest);
    EXPECT_EQ(sense.data->data[7], 0x24);
}

}  // namespace
}  // namespace simtest
