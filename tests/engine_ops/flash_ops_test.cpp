// The firmware flash transfer against the simulated engine: the golden
// payload of each generation and the image the engine captures.
#include "tests/engine_ops/engine_ops_fixture.h"

namespace enginetest {
namespace {

using FlashTransfer = EngineOpsTest;

// Sends firmware data through the command layer in both generations and compares the block, the
// data taken and the image the engine builds. The second generation puts a nine-byte header before
// the data; the classic send adds nothing.
const Bytes kData{0xDE, 0xAD, 0xBE, 0xEF, 0x01};

TEST_F(FlashTransfer, TheSecondGenerationHeadsTheDataWithItsLength)
{
    Bind(true);
    ASSERT_TRUE(engine.SendFlashRAMNew(kData.data(), static_cast<DWORD>(kData.size())));
    // 14 is the nine header bytes plus the five of kData; bytes 3-6 of the header hold 5, the data
    // length alone.
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xAA, 0x86, 14)}));
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{{0, 0, 2, 0, 0, 0, 5, 0, 2, 0xDE, 0xAD, 0xBE, 0xEF, 0x01}}));
    EXPECT_EQ(device.Engine().State().flash.image, kData);
    EXPECT_EQ(Lines(u"SendFlashRAM Entered."), 1u);
    EXPECT_EQ(Lines(u"SendFlashRAM Exit. [TRUE]"), 1u);
}

TEST_F(FlashTransfer, TheClassicSendCarriesTheDataAsItIs)
{
    Bind(false);
    ASSERT_TRUE(engine.SendFlashRAM(kData.data(), static_cast<DWORD>(kData.size())));
    ASSERT_TRUE(engine.SendFlashRAM(kData.data(), 2));
    EXPECT_EQ(Commands(), (std::vector<Bytes>{ClassicBlock(0x2A, 0x86, 2, 5), ClassicBlock(0x2A, 0x86, 2, 2)}));
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{kData, {0xDE, 0xAD}}));
    // The engine appends each send to the image: 5 + 2 = 7 bytes.
    EXPECT_EQ(device.Engine().State().flash.image, (Bytes{0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0xDE, 0xAD}));
}

TEST_F(FlashTransfer, NoDataForALengthSendsNothing)
{
    Bind(true);
    // Refused before any command goes out, so error 15 comes from the command layer.
    EXPECT_FALSE(engine.SendFlashRAMNew(nullptr, 4));
    EXPECT_EQ(engine.m_dwLastError, 15u);
    EXPECT_TRUE(Commands().empty());
}

}  // namespace
}  // namespace enginetest
