// Buttons, the indicator and the input tray against the simulated engine.
#include "tests/engine_ops/engine_ops_fixture.h"

namespace enginetest {
namespace {

using Panel = EngineOpsTest;

// Checks the operator-side commands of both generations: button status, indicator number and input
// tray height. State is planted in the simulated engine and read back through the command layer,
// or sent and then looked up in the engine's state. The tray tests need a profile with the tray
// height enabled; the plain J82 refuses that command.
TEST_F(Panel, TheButtonStatusRecordInBothGenerations)
{
    device.Engine().ChangeState([](sim::EngineState& s) {
        s.panel.buttonStatus = 0x01;
        s.panel.buttonIndex = {2, 0, 0, 0, 9};
        s.panel.functionNumber = 0x05;
    });
    for (const bool newCommandSet : {true, false}) {
        SCOPED_TRACE(newCommandSet ? "second generation" : "classic");
        // Without this the second pass would also see the first pass's command.
        ClearSimLog();
        Bind(newCommandSet);
        ButtonStatusRecord status;
        ASSERT_TRUE(newCommandSet ? engine.ReadButtonStatusNew(status) : engine.ReadButtonStatus(status));
        EXPECT_EQ(status.Get(ButtonStatusField::Status), 0x01);
        EXPECT_EQ(status.Get(ButtonStatusField::Index)[0], 2);
        EXPECT_EQ(status.Get(ButtonStatusField::Index)[4], 9);
        EXPECT_EQ(status.Get(ButtonStatusField::FuncNum), 0x05);
        // The second-generation reply is four bytes longer than the classic 16, yet both must fill
        // the same record.
        EXPECT_EQ(Commands(), (std::vector<Bytes>{newCommandSet ? NewBlock(0xA8, 0xA1, 20)
                                                                : ClassicBlock(0x28, 0xA1, 0x0A0D, 16)}));
    }
}

TEST_F(Panel, TheIndicatorNumberInBothGenerations)
{
    Bind(false);
    ASSERT_TRUE(engine.SendLEDNum(0x0102030405060708ull));
    EXPECT_EQ(Commands(), (std::vector<Bytes>{ClassicBlock(0x2A, 0xA4, 0x0A0D, 8)}));
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{{8, 7, 6, 5, 4, 3, 2, 1}}));  // as the host holds it

    ClearSimLog();
    Bind(true);
    // The high byte 0x01 is there to be dropped: only 3 may appear in the payload, at byte 4.
    ASSERT_TRUE(engine.SendLEDNumNew(0x0103));
    EXPECT_EQ(Commands(), (std::vector<Bytes>{NewBlock(0xAA, 0xA4, 12)}));
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{{0, 0, 2, 12, 3, 0, 0, 0, 0, 0, 0, 0}}));  // the low byte
    EXPECT_EQ(device.Engine().State().panel.ledNumber, 3);
}

sim::ModelProfile WithTray()
{
    sim::ModelProfile p = sim::J82Profile();
    p.trayHeight = true;
    // Each word gets its own value, so a wrong offset shows: the word at byte 24 is number 12 and
    // reads 0x10C.
    for (std::size_t i = 0; i < p.trayAbilities.size(); ++i) p.trayAbilities[i] = static_cast<std::uint16_t>(0x100 + i);
    p.trayHeight0 = 50;
    return p;
}

class InputTray : public EngineOpsTest {
protected:
    InputTray() : EngineOpsTest("scanner0", WithTray()) {}
};

TEST_F(InputTray, ReadsTheAbilitiesAndSetsTheHeight)
{
    Bind(true);
    InputTrayAbility ability;
    ASSERT_TRUE(engine.ReadInputTrayAbility(ability));
    EXPECT_EQ(ability.Get(WordField{0}), 0x100);
    EXPECT_EQ(ability.Get(WordField{24}), 0x10C);
    EXPECT_EQ(ability.Get(InputTrayField::CurrentHeight), 50);

    ASSERT_TRUE(engine.SendTrayHeight(0x0123));
    // The total length 6 comes first, then the height big-endian.
    EXPECT_EQ(DataOut(), (std::vector<Bytes>{{0, 0, 0, 6, 0x01, 0x23}}));
    // A second read shows that the engine took the new height in place of the profile's 50.
    ASSERT_TRUE(engine.ReadInputTrayAbility(ability));
    EXPECT_EQ(ability.Get(InputTrayField::CurrentHeight), 0x0123);
    EXPECT_EQ(Commands(),
              (std::vector<Bytes>{NewBlock(0xA8, 0xD5, 32), NewBlock(0xAA, 0xD5, 6), NewBlock(0xA8, 0xD5, 32)}));
}

TEST_F(Panel, AFeederWithoutTheTrayHeightRefusesIt)
{
    Bind(true);
    EXPECT_FALSE(engine.SendTrayHeight(10));
    EXPECT_EQ(engine.m_dwLastError, 57u);
}

}  // namespace
}  // namespace enginetest
