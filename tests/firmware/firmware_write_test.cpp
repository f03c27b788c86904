// Flashing firmware into the simulated J82: what the engine receives, in
// which order, and what is refused before anything is sent.
#include <vector>

#include "driver/api/lld_result_codes.h"
#include "driver/firmware/default_firmware_ids.h"
#include "driver/firmware/firmware_trailer.h"
#include "sim/engine/engine_state.h"
#include "tests/common/session/session_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The identifiers are the same (0x21 to 0x28) for every image, so a master and a slave built here
// match each other. The text is copied without a bound, so size must be at least 8 plus its
// length: 23 for "master firmware". Different fill values keep the images apart in the recorded
// payloads.
Bytes FirmwareImage(const char* text, std::size_t size, BYTE fill)
{
    Bytes image(size, fill);
    for (std::size_t i = 0; i < 8; ++i) image[i] = static_cast<BYTE>(0x21 + i);
    for (std::size_t i = 0; text[i] != 0; ++i) image[8 + i] = static_cast<BYTE>(text[i]);
    return image;
}

// Turns the trailer into the type of the recorded payloads so both can be compared. The result is
// dereferenced unchecked, so the image must be long enough to have a trailer; those used here have
// 400 bytes or more.
Bytes TrailerOf(const Bytes& image)
{
    const auto t = FirmwareTrailerOf(image);
    return Bytes(t->begin(), t->end());
}

// Gives each test one driver on the simulated device, with helpers to open it, write a block and
// read back what the flash received.
class FirmwareWrite : public sessiontest::SessionTest {
protected:
    void TearDown() override
    {
        // The driver goes first, while the base fixture is still set up. The default firmware ids
        // are not part of the fixture, so they are put back to 0 here; otherwise a slave processor
        // set by one test would still be expected in the next.
        driver.reset();
        SetDefaultFirmwareIds(0, 0);
        sessiontest::SessionTest::TearDown();
    }
    // A failed ASSERT only returns from this helper, so tests call it inside
    // ASSERT_NO_FATAL_FAILURE to stop as well. Without the lock the session stays at status 1,
    // which WriteFirmware refuses.
    void Open(bool lock = true)
    {
        driver = NewDriver();
        ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
        if (lock) {
            ASSERT_EQ(driver->Lock(1000), LLD_ERR_OK);
        }
    }
    DWORD Write(const Bytes& block, const std::u16string& document)
    {
        return driver->WriteFirmware(block.data(), block.size(), document.c_str());
    }
    // Returns a copy, a snapshot of the flash at the time of the call, so call it again after each
    // write.
    sim::FlashState Flash() const { return device.Engine().State().flash; }

    // Null until Open has run; Write relies on it.
    std::unique_ptr<sessiontest::TestDriver> driver;
};

const std::u16string kMasterAlone = u"<Firmware><Master Size=\"1000\" Offset=\"0\"/></Firmware>";

// The write leaves the session locked: status 2 afterwards, against 1 for a scanner opened without
// the lock.
TEST_F(FirmwareWrite, TheMasterAndItsTrailerGoToTheScanner)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    const Bytes master = FirmwareImage("master firmware", 1000, 0x5A);
    ASSERT_EQ(Write(master, kMasterAlone), LLD_ERR_OK);
    EXPECT_EQ(Flash().payloads, (std::vector<Bytes>{master, TrailerOf(master)}));
    EXPECT_EQ(driver->Engine().m_dwTimeout, 10000u);  // the normal timeout again
    EXPECT_EQ(driver->Status(), 2u);
}

// All rows share one session, so a refusal must also leave it usable for the next. The block is
// always 1000 bytes: offset 1 would end at 1001, and size 999 leaves a byte uncovered. Size 32
// would not fill the block either, yet the attribute is what gets logged, as the document is
// checked before the layout.
TEST_F(FirmwareWrite, RefusalsComeBeforeAnySend)
{
    struct Case {
        const char* text;
        std::u16string document;
        const char16_t* logged;
    };
    const Case cases[] = {
        {"master firmware", u"<Firmware><Master Size=\"32\" Offset=\"0\"/></Firmware>",
         u"WriteFirmware failed because GetAttribute(Master/Size)"},
        {"master firmware", u"<Firmware><Master Size=\"1000\" Offset=\"1\"/></Firmware>",
         u"WriteFirmware failed because, buffer location check failed"},
        {"master firmware", u"<Firmware><Master Size=\"999\" Offset=\"0\"/></Firmware>",
         u"WriteFirmware failed because, buffer location check failed"},
        {"master firmware", u"<Firmware><Master Size=\"1000\"/></Firmware>",
         u"WriteFirmware failed because GetAttribute(Master/Offset)"},
        {"master firmware", u"<Firmware><Master Size=\"ten\" Offset=\"0\"/></Firmware>",
         u"WriteFirmware failed because GetAttribute(Master/Size)"},
        {"master firmware", u"<Firmware>", u"WriteFirmware failed because ParseXML failed"},
        {"master firmwarf", kMasterAlone, u"WriteFirmware failed because, master buffers has bad ID"},
    };
    ASSERT_NO_FATAL_FAILURE(Open());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.document.begin(), c.document.end()));
        EXPECT_EQ(Write(FirmwareImage(c.text, 1000, 0), c.document), LLD_ERR_INVALID_VALUE);
        EXPECT_TRUE(Logged(c.logged));
    }
    // Counted once after the loop, so it covers every refusal above.
    EXPECT_EQ(Flash().sends, 0u);
}

// Image and document are both valid here, so the missing lock is the only reason left for the
// refusal.
TEST_F(FirmwareWrite, OnlyALockedSession)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    EXPECT_EQ(Write(FirmwareImage("master firmware", 1000, 0), kMasterAlone), LLD_ERR_WRONG_SEQUENCE);
    EXPECT_TRUE(Logged(u"WriteFirmware failed because m_ulStatus is 1"));
    EXPECT_EQ(Flash().sends, 0u);
}

TEST_F(FirmwareWrite, WithASlaveImageAllFourPartsGoInOrder)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    SetDefaultFirmwareIds(0, 7);  // a model with a slave processor
    Bytes block = FirmwareImage("master firmware", 600, 0x01);
    const Bytes slave = FirmwareImage("slave firmware", 400, 0x02);
    // Copied before the slave is appended, while the block still holds the master alone.
    const Bytes master = block;
    block.insert(block.end(), slave.begin(), slave.end());
    ASSERT_EQ(Write(block,
                    u"<Firmware><Master Size=\"600\" Offset=\"0\"/><Slave Size=\"400\" Offset=\"600\"/>"
                    u"</Firmware>"),
              LLD_ERR_OK);
    EXPECT_EQ(Flash().payloads, (std::vector<Bytes>{master, TrailerOf(master), slave, TrailerOf(slave)}));
}

// Send 1 is the master and send 2 its trailer. The failing send is not recorded as a payload and
// nothing follows it, so only the master remains. The scanner's code 3 comes back as the result
// and in the log, and the timeout is restored on this path too.
TEST_F(FirmwareWrite, AFailedTrailerStopsTheSequence)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    SetDefaultFirmwareIds(0, 7);  // a model with a slave processor
    device.Engine().ChangeState([](sim::EngineState& s) {
        s.flash.failAtSend = 2;  // the master's trailer
        sim::SenseData busy;
        busy.senseKey = 2;  // not ready, becoming ready
        busy.asc = 0x04;
        busy.ascq = 0x01;
        s.flash.failure = busy;
    });
    Bytes block = FirmwareImage("master firmware", 600, 0x01);
    const Bytes master = block;
    const Bytes slave = FirmwareImage("slave firmware", 400, 0x02);
    block.insert(block.end(), slave.begin(), slave.end());
    const DWORD result = Write(block,
                               u"<Firmware><Master Size=\"600\" Offset=\"0\"/>"
                               u"<Slave Size=\"400\" Offset=\"600\"/></Firmware>");
    EXPECT_EQ(result, 3u);  // the scanner's "not ready"
    EXPECT_TRUE(Logged(u"WriteFirmware failed because SendFlashRAM(MasterBuffer2) failed with 3"));
    EXPECT_EQ(Flash().payloads, (std::vector<Bytes>{master}));
    EXPECT_EQ(driver->Engine().m_dwTimeout, 10000u);
}

// Even in a locked session the call is turned down before anything is sent.
TEST_F(FirmwareWrite, TheDefaultFirmwareIsNotOfferedOnThisModel)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(driver->WriteDefaultFirmware(), LLD_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(Flash().sends, 0u);
}

}  // namespace
