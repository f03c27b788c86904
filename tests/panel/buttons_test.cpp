// The button latch through PollButtons and PollButton, fed by the button
// thread from the simulator's device events.
#include "driver/api/lld_result_codes.h"
#include "driver/panel/button_latch.h"
#include "driver/session/process_session_state.h"
#include "tests/panel/panel_fixture.h"

namespace paneltest {
namespace {

// Byte 0 of a device event is the flags ORed with the button count, so this flag with two buttons
// goes out as 0x82.
constexpr BYTE kPressesFlag = 0x80;
// Makes the presses of an event long: the latch then holds 2 instead of 1 for the button, and the
// document says Long.
constexpr BYTE kLongFlag = 0x40;
// Counted in the command log to tell a poll that asked the device from one answered out of the
// state the driver kept.
constexpr std::uint8_t kGetStatusNew = 0xE8;

using ButtonsTest = PanelTest;

TEST_F(ButtonsTest, ALatchedPressIsHandedOutOnceAsTheButtonsDocument)
{
    auto driver = OpenLocked();
    ASSERT_TRUE(ProcessSession().buttonThreadRunning);
    // Returns after the button thread has issued its next wait, so the poll below cannot run ahead
    // of the latch.
    ASSERT_NO_FATAL_FAILURE(RaiseEvent(kPressesFlag | kLongFlag, {2}, 5));

    DWORD result = 0;
    EXPECT_EQ(PollButtons(*driver, result),
              u"<Buttons>\r\n"
              u"<Button ID=\"2\">\r\n"
              u"<Event Function=\"5\">Long</Event>\r\n"
              u"<XPath><![CDATA[/Scanner/Buttons/List/Item[@ID=\"Button2\"]]]></XPath>\r\n"
              u"</Button>\r\n"
              u"</Buttons>");
    EXPECT_EQ(result, LLD_ERR_OK);
    // The first poll emptied the latch. No press is not an error: the answer is the bare root
    // element with LLD_ERR_OK.
    EXPECT_EQ(PollButtons(*driver, result), u"<Buttons>\r\n</Buttons>");
    EXPECT_EQ(result, LLD_ERR_OK);

    // Two short presses in one event, in ascending order; 16 and above are
    // not buttons of the latch.
    ASSERT_NO_FATAL_FAILURE(RaiseEvent(kPressesFlag, {16, 3, 200, 2}, 7));
    // The index is the button number and 1 is a short press. Entries left out of the initialiser
    // are zero, so this also shows that 16 and 200 did not land in another slot.
    EXPECT_EQ(ButtonLatchCopy(), (std::array<BYTE, 16>{0, 0, 1, 1}));
    const std::u16string both = PollButtons(*driver, result);
    EXPECT_NE(both.find(u"<Button ID=\"2\">\r\n<Event Function=\"7\">Short</Event>"), std::u16string::npos);
    // The event carried 3 before 2; the document follows the latch index, not the order of
    // arrival.
    EXPECT_LT(both.find(u"ID=\"2\""), both.find(u"ID=\"3\""));
    EXPECT_EQ(both.find(u"ID=\"16\""), std::u16string::npos);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(ButtonsTest, AnEventWithoutPressesClearsTheLatch)
{
    auto driver = OpenLocked();
    ASSERT_NO_FATAL_FAILURE(RaiseEvent(kPressesFlag, {2, 3}, 1));
    // Byte 0 is 0x41: a count and a number are there, but without the press flag the event wipes 2
    // and 3 instead of adding to them.
    ASSERT_NO_FATAL_FAILURE(RaiseEvent(0x00 | kLongFlag, {2}, 9));
    EXPECT_EQ(ButtonLatchCopy(), (std::array<BYTE, 16>{}));
    DWORD result = 0;
    EXPECT_EQ(PollButtons(*driver, result), u"<Buttons>\r\n</Buttons>");
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(ButtonsTest, TheFlatbedFormNamesItsDocumentSource)
{
    // The record goes straight into the latch, with no driver object or button thread;
    // TakeButtonsDocument needs neither.
    DeviceEventRecord record;
    record.carriesButtons = true;
    record.buttonCount = 1;
    record.buttons[0] = 3;
    record.eventFunction = 4;
    LatchDeviceEvent(record);
    // The argument selects the root element with the DocumentSource attribute, which stays on the
    // empty document too.
    EXPECT_EQ(TakeButtonsDocument(true),
              u"<Buttons DocumentSource='Flatbed'>\r\n"
              u"<Button ID=\"3\">\r\n"
              u"<Event Function=\"4\">Short</Event>\r\n"
              u"<XPath><![CDATA[/Scanner/Buttons/List/Item[@ID=\"Button3\"]]]></XPath>\r\n"
              u"</Button>\r\n"
              u"</Buttons>");
    EXPECT_EQ(TakeButtonsDocument(true), u"<Buttons DocumentSource='Flatbed'>\r\n</Buttons>");
}

TEST_F(ButtonsTest, PollButtonsOutsideTheLockIsRefused)
{
    // Opened but not locked is status 1, the number the log message quotes; the request needs the
    // lock, status 2.
    auto driver = std::make_unique<PanelDriver>(Path());
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    DWORD result = 0;
    PollButtons(*driver, result);
    EXPECT_EQ(result, LLD_ERR_WRONG_SEQUENCE);
    EXPECT_TRUE(Logged(u"PollButton failed because m_ulStatus is 1"));
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

std::u16string ItemPath(const char16_t* id)
{
    // Same form as the XPath inside the buttons document, so a path handed out by PollButtons can
    // be given to PollButton.
    return std::u16string(u"/Scanner/Buttons/List/Item[@ID=\"") + id + u"\"]";
}

TEST_F(ButtonsTest, PollButtonByKindOfButton)
{
    auto driver = OpenLocked();
    // Button16 is one past the last latch index, ButtonX has no number to parse, and Button20 is a
    // DFDRetry without a SubType.
    driver->InsertBefore(u"ID=\"Button2\"",
                         u"<Item Name=\"Button\" ID=\"Button16\" Type=\"Simplex\"/>"
                         u"<Item Name=\"Button\" ID=\"ButtonX\" Type=\"Simplex\"/>"
                         u"<Item Name=\"Button\" ID=\"Button20\" Type=\"DFDRetry\"/>");
    struct Row {
        const char* what;
        BYTE flags;
        std::initializer_list<BYTE> buttons;
        const char16_t* id;
        DWORD result;
        DWORD state;
        // The whole latch after the poll: the press that was answered is gone and the others must
        // still be there.
        std::array<BYTE, 16> latchAfter;
    };
    // An ordinary button takes its own slot and answers 1 for short or 2 for long. The DFD types
    // search the latch from the lowest index, whatever their own number: long presses of 5 and 3
    // let Button8 take 3 and leave 5, with state 1 although the press was long. A refused poll
    // takes nothing, so the press of button 2 stays.
    const Row rows[] = {
        {"short press of its own", kPressesFlag, {2}, u"Button2", LLD_ERR_OK, 1, {}},
        {"long press of its own", kPressesFlag | kLongFlag, {2}, u"Button2", LLD_ERR_OK, 2, {}},
        {"another button's press stays", kPressesFlag, {3}, u"Button2", LLD_ERR_OK, 0, {0, 0, 0, 1}},
        {"DFDStop takes the first long press",
         kPressesFlag | kLongFlag,
         {5, 3},
         u"Button8",
         LLD_ERR_OK,
         1,
         {0, 0, 0, 0, 0, 2}},
        {"DFDStop leaves short presses", kPressesFlag, {3}, u"Button8", LLD_ERR_OK, 0, {0, 0, 0, 1}},
        {"DFDIgnore takes the first short press", kPressesFlag, {4, 1}, u"Button7", LLD_ERR_OK, 1, {0, 0, 0, 0, 1}},
        {"DFDRetry without a subtype answers nothing", kPressesFlag, {1}, u"Button20", LLD_ERR_OK, 0, {0, 1}},
        {"Button16", kPressesFlag, {2}, u"Button16", LLD_ERR_INVALID_VALUE, 0, {0, 0, 1}},
        {"ButtonX", kPressesFlag, {2}, u"ButtonX", LLD_ERR_INTERNAL, 0, {0, 0, 1}},
        {"no such item", kPressesFlag, {2}, u"Button99", LLD_ERR_INVALID_VALUE, 0, {0, 0, 1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // An event replaces the latch, so rows do not build on each other: the long press of 5
        // left by one row is gone after the next row's event for 3.
        ASSERT_NO_FATAL_FAILURE(RaiseEvent(r.flags, r.buttons, 0));
        DWORD state = 0;
        EXPECT_EQ(PollButton(*driver, ItemPath(r.id), state), r.result);
        // PollButton fills the output with 0xAA first, so 0 in the refused rows was written by the
        // driver.
        EXPECT_EQ(state, r.state);
        EXPECT_EQ(ButtonLatchCopy(), r.latchAfter);
    }
    EXPECT_TRUE(Logged(u"PollButton failed because of bad button index - 16"));
    EXPECT_TRUE(Logged(u"PollButton failed because of bad format of strN - ButtonX"));
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(ButtonsTest, UnlockedOrdinaryButtonsAreRefusedWhileDFDButtonsAnswer)
{
    auto driver = std::make_unique<PanelDriver>(Path());
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
    // The button thread runs from the open on, so presses are latched without the lock.
    ASSERT_NO_FATAL_FAILURE(RaiseEvent(kPressesFlag | kLongFlag, {2}, 0));
    DWORD state = 0;
    EXPECT_EQ(PollButton(*driver, ItemPath(u"Button2"), state), LLD_ERR_WRONG_SEQUENCE);
    EXPECT_EQ(state, 0u);
    // The refused poll left the press of button 2 in the latch, and the DFDStop button now takes
    // that same long press.
    EXPECT_EQ(PollButton(*driver, ItemPath(u"Button8"), state), LLD_ERR_OK);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(ButtonLatchCopy(), (std::array<BYTE, 16>{}));
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(ButtonsTest, ThreeButtonDFDPanelReportsByCommandAndIsReset)
{
    auto driver = std::make_unique<PanelDriver>(Path());
    ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);  // any state
    driver->InsertBefore(u"ID=\"Button2\"",
                         u"<Item Name=\"Button\" ID=\"Button10\" Type=\"DFDIgnore\" SubType=\"DFD3Button\"/>"
                         u"<Item Name=\"Button\" ID=\"Button11\" Type=\"DFDRetry\" SubType=\"DFD3Button\"/>"
                         u"<Item Name=\"Button\" ID=\"Button12\" Type=\"DFDStop\" SubType=\"DFD3Button\"/>");
    struct Row {
        const char* what;
        std::optional<BYTE> engineState;  // set before the poll
        const char16_t* id;
        DWORD state;
        size_t reads;   // GET STATUS commands of the poll
        size_t resets;  // selection resets so far
        BYTE kept;      // the object's panel state after it
    };
    // The device reports 1 for ignore, 2 for retry and 3 for stop. A nonzero report is read once
    // and reset at once; if it is not the one asked for, the object keeps it. Row two asks for
    // ignore, reads 3, answers 0 and keeps 3. Row three asks for stop and gets 1 with no read,
    // although the device now says 0, and the kept state drops to 0.
    const Row rows[] = {
        {"nothing pressed", 0, u"Button12", 0, 1, 0, 0},
        {"stop pressed, asked for ignore", 3, u"Button10", 0, 1, 1, 3},
        {"the kept state answers stop without asking", 0, u"Button12", 1, 0, 1, 0},
        {"ignore", 1, u"Button10", 1, 1, 2, 0},
        {"retry", 2, u"Button11", 1, 1, 3, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        if (r.engineState) {
            device.Engine().UpdateScanSetup([&](sim::ScanSetupState& s) { s.dfdButtonStatus = *r.engineState; });
        }
        // Makes the read count that of this poll alone, while the engine's reset counter runs on
        // through the rows and ends at 3.
        sim::CommandLog::Instance().Clear();
        DWORD state = 0;
        EXPECT_EQ(PollButton(*driver, ItemPath(r.id), state), LLD_ERR_OK);
        EXPECT_EQ(state, r.state);
        EXPECT_EQ(Commands(kGetStatusNew), r.reads);
        EXPECT_EQ(device.Engine().ScanSetup().dfdSelectionResets, r.resets);
        EXPECT_EQ(driver->DFDState(), r.kept);
    }
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

}  // namespace
}  // namespace paneltest
