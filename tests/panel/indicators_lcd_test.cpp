// The segment indicator and the LCD requests against the simulated engine.
#include <vector>

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "tests/panel/panel_fixture.h"

namespace paneltest {
namespace {

constexpr std::uint8_t kSendNew = 0xAA;  // second-generation SEND
// Bytes of one LCD frame. WriteToLCD needs at least the frame count times this much input.
constexpr std::size_t kFrame = 1086;

sim::ModelProfile WithLCD()
{
    // The J82 profile with just the LCD switched on, so the other requests behave as in the other
    // panel tests.
    sim::ModelProfile profile = sim::J82Profile();
    profile.lcd = true;
    return profile;
}

class IndicatorsLCDTest : public PanelTest {
protected:
    IndicatorsLCDTest() : PanelTest(sim::DefaultCommandTable(), WithLCD()) {}

    // Counts since the log was last cleared, so a test clears it before the calls it wants to
    // measure.
    size_t Sends() const { return Commands(kSendNew); }
};

TEST_F(IndicatorsLCDTest, SetIndicatorSendsOnlyValuesUpToNine)
{
    auto driver = OpenLocked();
    // An indicator that is not a segment display, to show that the item's type is checked as well
    // as its name.
    driver->InsertBefore(u"ID=\"Segment1\"", u"<Item Name=\"Indicator\" ID=\"LED1\" Type=\"LED\"/>");
    struct Row {
        const char* what;
        DWORD value;
        const char16_t* xpath;
        DWORD result;
        std::optional<std::uint8_t> sent;
    };
    // The value is compared unsigned: -1 arrives as 0xFFFFFFFF and is refused as too large. The
    // last two rows carry a valid 3, so the refusal there comes from the item alone.
    const Row rows[] = {
        {"3", 3, u"//Item[@ID=\"Segment1\"]", LLD_ERR_OK, 3},
        {"9, the largest", 9, u"//Item[@ID=\"Segment1\"]", LLD_ERR_OK, 9},
        {"10", 10, u"//Item[@ID=\"Segment1\"]", LLD_ERR_INVALID_VALUE, std::nullopt},
        {"-1 is not below ten", 0xFFFFFFFFu, u"//Item[@ID=\"Segment1\"]", LLD_ERR_INVALID_VALUE, std::nullopt},
        {"an LED", 3, u"//Item[@ID=\"LED1\"]", LLD_ERR_INVALID_VALUE, std::nullopt},
        {"not an indicator", 3, u"//Item[@ID=\"Button2\"]", LLD_ERR_INVALID_VALUE, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Without this the 9 sent by the second row would still be there after the refused 10 and
        // hide whether anything was sent.
        device.Engine().ChangeState([](sim::EngineState& s) { s.panel.ledNumber.reset(); });
        sim::CommandLog::Instance().Clear();
        // The request takes its value as four bytes, lowest first: 10 goes in as 0A 00 00 00.
        const BYTE in[4] = {static_cast<BYTE>(r.value), static_cast<BYTE>(r.value >> 8),
                            static_cast<BYTE>(r.value >> 16), static_cast<BYTE>(r.value >> 24)};
        EXPECT_EQ(driver->DoControlCode(PYRLLD_CC_SET_INDICATOR, r.xpath, nullptr, in, sizeof in, nullptr, nullptr),
                  r.result);
        EXPECT_EQ(device.Engine().State().panel.ledNumber, r.sent);
        EXPECT_EQ(Sends(), r.sent ? 1u : 0u);
    }
    EXPECT_TRUE(Logged(u"SetIndicator failed because *pIn = 10"));
    // The value 3 is in range, but the input must be four bytes long; the size is refused whatever
    // the bytes say.
    const BYTE two[2] = {3, 0};
    EXPECT_EQ(driver->DoControlCode(PYRLLD_CC_SET_INDICATOR, u"//Item[@ID=\"Segment1\"]", nullptr, two, sizeof two,
                                    nullptr, nullptr),
              LLD_ERR_INVALID_PARAMETER);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(IndicatorsLCDTest, GetIndicatorReadsTheFunctionNumber)
{
    auto driver = OpenLocked();
    device.Engine().ChangeState([](sim::EngineState& s) { s.panel.functionNumber = 7; });
    BYTE out[4] = {};
    size_t size = sizeof out;
    EXPECT_EQ(driver->DoControlCode(PYRLLD_CC_GET_INDICATOR, u"//Item[@ID=\"Segment1\"]", nullptr, nullptr, 0, out,
                                    &size),
              LLD_ERR_OK);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(out[0], 7);
    // One byte short of the four the answer takes. The call gets the size by pointer, so it is set
    // anew before each request.
    size = 3;
    EXPECT_EQ(driver->DoControlCode(PYRLLD_CC_GET_INDICATOR, u"//Item[@ID=\"Segment1\"]", nullptr, nullptr, 0, out,
                                    &size),
              LLD_ERR_INVALID_PARAMETER);
    // The same request with a large enough buffer now fails for want of the lock alone.
    EXPECT_EQ(driver->UnlockScanner(), LLD_ERR_OK);
    size = sizeof out;
    EXPECT_EQ(driver->DoControlCode(PYRLLD_CC_GET_INDICATOR, u"//Item[@ID=\"Segment1\"]", nullptr, nullptr, 0, out,
                                    &size),
              LLD_ERR_WRONG_SEQUENCE);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(IndicatorsLCDTest, WriteToLCDSendsTheCountedFrames)
{
    auto driver = OpenLocked();
    // Three frames and five bytes more; the surplus is accepted but must not be sent.
    std::vector<BYTE> frames(3 * kFrame + 5);
    // The pattern does not repeat at frame boundaries: the three frames begin with 0, 178 and 100,
    // so a frame taken from the wrong offset would not compare equal.
    for (std::size_t i = 0; i < frames.size(); ++i) frames[i] = static_cast<BYTE>(i * 7);
    sim::CommandLog::Instance().Clear();
    EXPECT_EQ(driver->WriteToLCD(frames.data(), frames.size(), u"F2N3"), LLD_ERR_OK);
    const sim::LCDState lcd = device.Engine().State().lcd;
    // The number after F is sent with 4000 added: F2 becomes 4002, and F7 below 4007.
    EXPECT_EQ(lcd.firstFrame, 4002);
    ASSERT_EQ(lcd.frames.size(), 3u);
    EXPECT_EQ(lcd.frames[2], std::vector<BYTE>(frames.begin() + 2 * kFrame, frames.begin() + 3 * kFrame));
    std::size_t dataOut = 0;
    for (const auto& e : SimLog()) {
        if (e.phase == sim::LogPhase::DataOut) dataOut += e.length;
    }
    // 3258 bytes of frames and 10 bytes around them, 3268 together. The five surplus bytes would
    // show up here.
    EXPECT_EQ(dataOut, 3 * kFrame + 10);

    // Only F: one frame.
    EXPECT_EQ(driver->WriteToLCD(frames.data(), kFrame, u"F7"), LLD_ERR_OK);
    EXPECT_EQ(device.Engine().State().lcd.firstFrame, 4007);
    EXPECT_EQ(device.Engine().State().lcd.frames.size(), 1u);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(IndicatorsLCDTest, WriteToLCDRefusesWhatItCannotSendWhole)
{
    auto driver = OpenLocked();
    std::vector<BYTE> frames(3 * kFrame);
    struct Row {
        const char* what;
        const WCHAR* text;
        size_t size;
        DWORD result;
    };
    // Text without a usable F number is not implemented; a number or count that is there but
    // cannot be met is an invalid parameter. F61536 plus 4000 is 65536, one more than 16 bits
    // hold. The twenty nines do not fit 64 bits either, and must be refused instead of wrapping
    // round to a valid frame.
    const Row rows[] = {
        {"no text", nullptr, frames.size(), LLD_ERR_NOT_IMPLEMENTED},
        {"no number", u"X2N3", frames.size(), LLD_ERR_NOT_IMPLEMENTED},
        {"F without a number", u"FN3", frames.size(), LLD_ERR_NOT_IMPLEMENTED},
        {"short input", u"F2N3", 3 * kFrame - 1, LLD_ERR_INVALID_PARAMETER},
        {"no frames", u"F2N0", frames.size(), LLD_ERR_INVALID_PARAMETER},
        {"negative count", u"F2N-1", frames.size(), LLD_ERR_INVALID_PARAMETER},
        {"more frames than a byte counts", u"F2N256", frames.size(), LLD_ERR_INVALID_PARAMETER},
        {"frame number beyond 16 bits", u"F61536N1", frames.size(), LLD_ERR_INVALID_PARAMETER},
        {"frame number far beyond", u"F99999999999999999999N1", frames.size(), LLD_ERR_INVALID_PARAMETER},
    };
    sim::CommandLog::Instance().Clear();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(driver->WriteToLCD(frames.data(), r.size, r.text), r.result);
    }
    // Checked once after the loop: a single command from one of the refused rows would show.
    EXPECT_EQ(Sends(), 0u);
    EXPECT_EQ(device.Engine().State().lcd.displaySends, 0u);
    // The largest frame number, 61535 + 4000 = 65535. The buffer holds three frames, which is no
    // obstacle to sending one.
    EXPECT_EQ(driver->WriteToLCD(frames.data(), frames.size(), u"F61535N1"), LLD_ERR_OK);
    EXPECT_EQ(device.Engine().State().lcd.firstFrame, 0xFFFF);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(IndicatorsLCDTest, SendLCDStringTakesUpTo254Bytes)
{
    auto driver = OpenLocked();
    const std::u16string longest(254, u'A');
    EXPECT_EQ(driver->SendLCDString(3, longest.c_str()), LLD_ERR_OK);
    const auto strings = device.Engine().State().lcd.strings;
    ASSERT_TRUE(strings.has_value());
    const sim::LCDStringEntry& entry = strings->back();
    EXPECT_EQ(entry.line, 3);
    // The engine keeps the record from byte 7: the length at 8, the text at 11.
    EXPECT_EQ(entry.text[1], 254);
    // The kept text begins at byte 7 of the record, so byte 11 is index 4 and the last of the 254
    // characters is at index 257.
    EXPECT_EQ(entry.text[4], 'A');
    EXPECT_EQ(entry.text[4 + 253], 'A');

    sim::CommandLog::Instance().Clear();
    const std::u16string tooLong(255, u'A');
    EXPECT_EQ(driver->SendLCDString(3, tooLong.c_str()), LLD_ERR_INVALID_PARAMETER);
    // A string one character too long is refused outright, not cut to 254.
    EXPECT_EQ(Sends(), 0u);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

TEST_F(IndicatorsLCDTest, TheClassicGenerationSendsNothingToTheLCD)
{
    auto driver = OpenLocked();
    // Changes only the driver's view of the device: the simulated engine still has its LCD, so the
    // refusal comes from the driver.
    driver->Engine().m_bNewCommandSet = false;
    std::vector<BYTE> frames(kFrame);
    sim::CommandLog::Instance().Clear();
    EXPECT_EQ(driver->WriteToLCD(frames.data(), frames.size(), u"F1"), LLD_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(driver->SendLCDString(1, u"Hi"), LLD_ERR_NOT_IMPLEMENTED);
    // No command of any kind went out, which says more than a count of SENDs.
    EXPECT_TRUE(SimLog().empty());
    // Set back so that the close runs with the command set the session was opened with.
    driver->Engine().m_bNewCommandSet = true;
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

}  // namespace
}  // namespace paneltest
