// PollSensor: media of the feeder's sources, cover and lock, and the
// sensors it refuses.
#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/device/scanner_error_codes.h"
#include "tests/panel/panel_fixture.h"

namespace paneltest {
namespace {

using SensorsTest = PanelTest;

DWORD PollSensor(PanelDriver& driver, const std::u16string& xpath, DWORD& state)
{
    // A filler no sensor answers with: if the driver wrote nothing, the state would come back as
    // 0xAAAAAAAA.
    BYTE out[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    size_t size = sizeof out;
    const DWORD result = driver.DoControlCode(PYRLLD_CC_POLL_SENSOR, xpath.c_str(), nullptr, nullptr, 0, out, &size);
    state = static_cast<DWORD>(out[0]) | static_cast<DWORD>(out[1]) << 8 | static_cast<DWORD>(out[2]) << 16 |
            static_cast<DWORD>(out[3]) << 24;
    return result;
}

// Searches under any Sensors element, so one form of path reaches the cover as well as the media
// sensor of a single tray.
std::u16string Sensor(const char16_t* id) { return std::u16string(u"//Sensors/List/Item[@ID=\"") + id + u"\"]"; }

TEST_F(SensorsTest, SensorTable)
{
    auto driver = OpenLocked();
    // A lock, a type the request does not know, and a cover without the Usage attribute, which is
    // refused before its type can matter.
    driver->InsertBefore(u"ID=\"PaperPresentADF\"",
                         u"<Item Name=\"Sensor\" ID=\"Lock1\" Type=\"Lock\" Usage=\"Poll\"/>"
                         u"<Item Name=\"Sensor\" ID=\"Heat1\" Type=\"Heat\" Usage=\"Poll\"/>"
                         u"<Item Name=\"Sensor\" ID=\"NoUsage\" Type=\"Cover\"/>");
    // The three sensors are alike but for their IDs, all Media and Poll. What sets them apart is
    // the document source around them, so each needs a source of its own.
    const std::u16string sources =
        u"<Item Name=\"DocumentSource\" ID=\"RearTray\" Type=\"Feeder\"><Sensors><List>"
        u"<Item Name=\"Sensor\" ID=\"PaperRear\" Type=\"Media\" Usage=\"Poll\"/></List></Sensors></Item>"
        u"<Item Name=\"DocumentSource\" ID=\"FrontTray\" Type=\"Feeder\"><Sensors><List>"
        u"<Item Name=\"Sensor\" ID=\"PaperFront\" Type=\"Media\" Usage=\"Poll\"/></List></Sensors></Item>"
        u"<Item Name=\"DocumentSource\" ID=\"Glass\" Type=\"Flatbed\"><Sensors><List>"
        u"<Item Name=\"Sensor\" ID=\"PaperGlass\" Type=\"Media\" Usage=\"Poll\"/></List></Sensors></Item>";
    driver->InsertBefore(u"ID=\"ADF\" Type=\"ADF\"", sources);

    // Cover open and locked share the sense key and differ in the last two bytes; the jam shares
    // 0x80 with the open cover but not the key. A sensor that looked at just one of these would
    // mix them up.
    const sim::SenseData coverOpen{0x70, sim::kSenseNotReady, false, 0x80, 0x02};
    const sim::SenseData locked{0x70, sim::kSenseNotReady, false, 0x15, 0x04};
    const sim::SenseData jam{0x70, sim::kSenseMediumError, false, 0x80, 0x01};
    struct Row {
        const char* what;
        const char16_t* id;
        std::optional<std::uint8_t> media;
        std::optional<sim::SenseData> unit;
        DWORD result;
        DWORD state;
    };
    // Media status 0x01 is paper in the feeder, 0x11 on the rear tray and 0x21 on the front one; a
    // sensor answers 1 for its own place and 0 for another, without an error. Cover and lock work
    // from the unit's condition: the one a sensor stands for becomes state 1 with LLD_ERR_OK, and
    // another becomes the result code. So the open cover is an answer for Cover1 and a failure for
    // Lock1.
    const Row rows[] = {
        {"paper in the feeder", u"PaperPresentADF", 0x01, std::nullopt, LLD_ERR_OK, 1},
        {"feeder paper is not on a tray", u"PaperPresentADF", 0x11, std::nullopt, LLD_ERR_OK, 0},
        {"status not valid", u"PaperPresentADF", 0x00, std::nullopt, LLD_ERR_OK, 0},
        {"rear tray loaded", u"PaperRear", 0x11, std::nullopt, LLD_ERR_OK, 1},
        {"rear tray, paper in front", u"PaperRear", 0x21, std::nullopt, LLD_ERR_OK, 0},
        {"front tray loaded", u"PaperFront", 0x21, std::nullopt, LLD_ERR_OK, 1},
        {"front tray, paper at the rear", u"PaperFront", 0x11, std::nullopt, LLD_ERR_OK, 0},
        {"a flatbed's media", u"PaperGlass", 0x01, std::nullopt, LLD_ERR_INVALID_VALUE, 0},
        {"cover closed", u"Cover1", std::nullopt, std::nullopt, LLD_ERR_OK, 0},
        {"cover open", u"Cover1", std::nullopt, coverOpen, LLD_ERR_OK, 1},
        {"cover, another failure", u"Cover1", std::nullopt, jam, SCANERR_ITEM_JAMMED, 0},
        {"unlocked", u"Lock1", std::nullopt, std::nullopt, LLD_ERR_OK, 0},
        {"locked", u"Lock1", std::nullopt, locked, LLD_ERR_OK, 1},
        {"lock, the cover open is a failure", u"Lock1", std::nullopt, coverOpen, SCANERR_ADF_COVER_OPEN, 0},
        {"set-up sensor", u"Ultrasonic", std::nullopt, std::nullopt, LLD_ERR_INVALID_VALUE, 0},
        {"no usage", u"NoUsage", std::nullopt, std::nullopt, LLD_ERR_INVALID_VALUE, 0},
        {"unknown type", u"Heat1", std::nullopt, std::nullopt, LLD_ERR_INVALID_VALUE, 0},
        {"no such sensor", u"Nothing", std::nullopt, std::nullopt, LLD_ERR_INVALID_VALUE, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Both are set in each row, empty values included; otherwise the jam would carry over and
        // fail the unlocked row.
        device.Engine().UpdateScanSetup([&](sim::ScanSetupState& s) { s.mediaStatus = r.media; });
        device.Engine().SetUnitCondition(r.unit);
        DWORD state = 0xDEAD;
        EXPECT_EQ(PollSensor(*driver, Sensor(r.id), state), r.result);
        // Refused and failed polls must give 0 as well, not the filler.
        EXPECT_EQ(state, r.state);
    }
    // Leaves the unit without a condition for the calls below, whichever row came last.
    device.Engine().SetUnitCondition(std::nullopt);
    // Logged by the NoUsage row; the message after it comes from the flatbed's media sensor.
    EXPECT_TRUE(Logged(u"PollSensor failed because GetAttribute \"Usage\" failed"));
    EXPECT_TRUE(Logged(u"PollSensor failed because of unsupported document source"));

    EXPECT_EQ(driver->UnlockScanner(), LLD_ERR_OK);
    DWORD state = 0;
    // The cover could be read a moment ago and nothing is wrong with the unit, so the missing lock
    // alone refuses it.
    EXPECT_EQ(PollSensor(*driver, Sensor(u"Cover1"), state), LLD_ERR_WRONG_SEQUENCE);
    EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
}

}  // namespace
}  // namespace paneltest
