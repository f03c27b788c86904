// The background the driver scans itself: a classic-generation engine that
// does not report its background raster gets a one-line duplex window over
// the feeder's whole width, its tables, the scan unit and two reads of one
// line each, and the unit back however that ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/api/lld_result_codes.h"
#include "sim/commands/opcodes.h"
#include "sim/engine/feeder_control.h"
#include "sim/engine/sense_data.h"
#include "tests/common/session/session_fixture.h"

namespace pipelinetest {
namespace {

sim::ModelProfile ProfileWithoutBackgroundRaster()
{
    sim::ModelProfile profile = sim::J82Profile();
    profile.engineBackgroundRaster = false;
    return profile;
}

constexpr std::uint8_t kFrontLevel = 0x30;
constexpr std::uint8_t kBackLevel = 0xC0;

class DriverScannedBackground : public sessiontest::SessionTest {
protected:
    DriverScannedBackground() : sessiontest::SessionTest(sim::DefaultCommandTable(), ProfileWithoutBackgroundRaster())
    {
    }

    void SetUp() override
    {
        sessiontest::SessionTest::SetUp();
        driver = NewDriver(false);
        ASSERT_EQ(driver->OpenScanner(), LLD_ERR_OK);
        // A colour window at 300 dpi (the default settings): the line of a
        // side is the feeder's 2592 pixels, three bytes each.
        lineBytes = 2592 * 3;
        device.Engine().UpdateScanSetup([&](sim::ScanSetupState& setup) {
            std::vector<std::uint8_t> raster(lineBytes, kFrontLevel);
            raster.resize(2 * lineBytes, kBackLevel);
            setup.backgroundRaster = raster;
        });
        sim::FeederControl(device.Engine()).LoadTestSheets(2);
        sim::CommandLog::Instance().Clear();
    }
    void TearDown() override
    {
        if (driver) {
            EXPECT_EQ(driver->CloseScanner(), LLD_ERR_OK);
        }
        driver.reset();
        sessiontest::SessionTest::TearDown();
    }

    // The commands the engine received, without the sense requests that
    // follow a check condition (each image read ends with one).
    std::vector<std::uint8_t> CommandOpcodes() const
    {
        std::vector<std::uint8_t> out;
        for (const auto& e : SimLog()) {
            if (e.phase == sim::LogPhase::Command && e.opcode != sim::kOpRequestSense) out.push_back(e.opcode);
        }
        return out;
    }

    // Real-time command timeouts: the session fixture's fast clock would
    // leave the short timeouts a few milliseconds.
    j82test::ScopedTimeScale realTime{1.0};
    std::unique_ptr<sessiontest::TestDriver> driver;
    DWORD lineBytes = 0;
};

TEST_F(DriverScannedBackground, OneDuplexLineOverTheFeedersWidthWithNoSheetFed)
{
    CScannerSettings_Engine& settings = *driver->Settings();
    EXPECT_EQ(settings.InquiryData().Get(InquiryField::AbilityEx6) & 0x02, 0);
    const WindowDescriptor window = *settings.GetWindowDescription();
    ASSERT_EQ(driver->RefreshBackground(settings, window, false), LLD_ERR_OK);

    // Window, calibration format, gamma tables (no matrix: the engine does
    // not take one), the unit, the scan start, the two lines, the release.
    std::vector<std::uint8_t> opcodes = CommandOpcodes();
    ASSERT_GE(opcodes.size(), 7u);
    EXPECT_EQ(opcodes.front(), sim::kOpSetWindow);
    EXPECT_EQ(opcodes[1], sim::kOpRead);
    const std::vector<std::uint8_t> tail(opcodes.end() - 5, opcodes.end());
    EXPECT_EQ(tail, (std::vector<std::uint8_t>{sim::kOpReserveUnit, sim::kOpScan, sim::kOpRead, sim::kOpRead,
                                               sim::kOpReleaseUnit}));
    for (size_t i = 2; i + 5 < opcodes.size(); ++i) EXPECT_EQ(opcodes[i], sim::kOpSend) << i;

    const sim::ScanSetupState setup = device.Engine().ScanSetup();
    ASSERT_TRUE(setup.window);
    const sim::ScanWindow& w = *setup.window;
    EXPECT_EQ(w.lines, 1u);
    EXPECT_TRUE(w.Duplex());
    EXPECT_EQ(w.bytesPerLine, lineBytes);
    EXPECT_EQ(w.width, 2592u * 4);
    EXPECT_EQ(w.xStart, 0u);
    EXPECT_EQ(w.yStart, 0u);
    EXPECT_EQ(w.xResolution, 300u);

    // The raster is the front line, then the back line: each side fills
    // with its own background; the feeder still holds both sheets.
    BYTE fill[4] = {};
    driver->FillWithBackground(fill, sizeof fill, window, false, lineBytes);
    EXPECT_EQ(fill[0], kFrontLevel);
    EXPECT_EQ(fill[3], kFrontLevel);
    driver->FillWithBackground(fill, sizeof fill, window, true, lineBytes);
    EXPECT_EQ(fill[0], kBackLevel);
    EXPECT_EQ(sim::FeederControl(device.Engine()).SheetsLeft(), 2u);
}

TEST_F(DriverScannedBackground, TheUnitIsReleasedWhicheverStepFails)
{
    struct Case {
        const char* what;
        std::uint8_t opcode;
        std::uint32_t after;  // commands of that opcode that pass first
        const char16_t* logged;
        size_t reads;  // READs sent: the calibration format, then the lines
    } cases[] = {
        {"window", sim::kOpSetWindow, 0, u"ReadBackground failed because SetWindow() failed", 0},
        {"calibration format", sim::kOpRead, 0, u"ReadBackground failed because ReadCalibrationFormat() failed", 1},
        {"gamma tables", sim::kOpSend, 0, u"ReadBackground failed because SendGammaTables() failed", 1},
        {"reservation", sim::kOpReserveUnit, 0, u"ReadBackground failed because ReserveUnit() failed", 1},
        {"scan start", sim::kOpScan, 0, u"ReadBackground failed because Scan() failed", 1},
        {"front line", sim::kOpRead, 1, u"ReadBackground failed because ReadImageData() failed", 2},
        {"back line", sim::kOpRead, 2, u"ReadBackground failed because back side ReadImageData() failed", 3},
        {"release", sim::kOpReleaseUnit, 0, u"ReadBackground failed because ReleaseUnit() failed", 3},
    };
    CScannerSettings_Engine& settings = *driver->Settings();
    std::vector<BYTE> raster(2 * lineBytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::CommandLog::Instance().Clear();
        log->Clear();
        sim::CheckConditionFault refusal;
        refusal.sense.senseKey = sim::kSenseHardwareError;
        refusal.sense.asc = 0x44;
        refusal.opcode = c.opcode;
        refusal.after = c.after;
        device.Engine().InjectCheckCondition(refusal);

        DWORD size = static_cast<DWORD>(raster.size());
        const DWORD result = driver->ReadBackground(settings, raster.data(), &size);
        EXPECT_NE(result, LLD_ERR_OK);
        // The failure's own code, also after the release that followed it.
        EXPECT_EQ(result, driver->Engine().m_dwLastError);
        EXPECT_TRUE(Logged(c.logged));
        EXPECT_EQ(Commands(sim::kOpReleaseUnit), 1u);
        EXPECT_EQ(Commands(sim::kOpRead), c.reads);
        // Nothing is left for the next scan: a fresh background scan works.
        sim::CommandLog::Instance().Clear();
        size = static_cast<DWORD>(raster.size());
        EXPECT_EQ(driver->ReadBackground(settings, raster.data(), &size), LLD_ERR_OK);
        EXPECT_EQ(raster[0], kFrontLevel);
        EXPECT_EQ(raster[lineBytes], kBackLevel);
    }
    EXPECT_EQ(sim::FeederControl(device.Engine()).SheetsLeft(), 2u);
}

// The arguments are checked before anything is sent.
TEST_F(DriverScannedBackground, AShortBufferIsRefusedUnsent)
{
    CScannerSettings_Engine& settings = *driver->Settings();
    std::vector<BYTE> raster(2 * lineBytes - 1);
    DWORD size = static_cast<DWORD>(raster.size());
    EXPECT_EQ(driver->ReadBackground(settings, raster.data(), &size), 15u);
    EXPECT_TRUE(Logged(u"ReadBackground failed because buffer size is not enough"));
    EXPECT_EQ(driver->ReadBackground(settings, nullptr, &size), 15u);
    EXPECT_EQ(driver->ReadBackground(settings, raster.data(), nullptr), 15u);
    EXPECT_TRUE(Logged(u"ReadBackground failed because of invalid parameter."));
    EXPECT_TRUE(CommandOpcodes().empty());
}

}  // namespace
}  // namespace pipelinetest
