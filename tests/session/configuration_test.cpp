/*
 * Opens simulated J82 scanners and checks what the configuration read during the open accepts,
 * refuses and keeps. Each table row builds a device of its own, creates the online event named
 * after that device's interface path, opens a driver on it and closes both again. One test
 * replaces the INQUIRY handler with a counting one and judges the open by its result, the driver's
 * log and the simulator's command log. The other changes the NVRAM contents and compares the
 * serial text before and after the open.
 */
#include <gtest/gtest.h>

#include <memory>

#include "driver/api/lld_result_codes.h"
#include "driver/session/process_session_state.h"
#include "platform/sync/sync.h"
#include "sim/commands/opcodes.h"
#include "support/devices/device_online_event.h"
#include "tests/common/session/session_fixture.h"

namespace sessiontest {
namespace {

// The classic INQUIRY with its n-th command (from 1) refused.
sim::CommandTable InquiryFailingAt(std::shared_ptr<int> count, int failing)
{
    sim::CommandTable table = sim::DefaultCommandTable();
    // The original handler is copied out before Register replaces it, so the new handler can still
    // pass on the commands it does not refuse.
    const sim::CommandHandler inquiry = *table.Find(sim::CommandGeneration::Classic, sim::kOpInquiry);
    // The lambda captures by value. The counter is therefore a shared pointer: copies of the
    // handler go on counting in the same integer.
    table.Register(sim::CommandGeneration::Classic, sim::kOpInquiry, [=](sim::CommandContext& ctx) {
        if (++*count == failing) {
            sim::SenseData sense;
            sense.senseKey = sim::kSenseHardwareError;
            sense.asc = 0x44;
            return sim::CommandResult::Check(sense);
        }
        return inquiry(ctx);
    });
    return table;
}

// The open binds the command layer first (INQUIRY header, then the full
// block), then reads the configuration with the same two commands: the
// third refused leaves no identity, the fourth leaves the header's product
// qualifier 6.
TEST(ScannerConfiguration, AFailedInquiryIsToleratedWhileTheQualifierReads6)
{
    j82test::ScopedTimeScale scale(kScale);
    j82test::InstalledRecordingLog log;
    // The refusal is recognised by a line in the driver's log, so logging for this feature has to
    // be on before the open.
    j82test::RecordingLog::SetLevel(kDriverFeature, LOG_ERROR | LOG_INFO);
    struct Row {
        int failing;
        bool tolerated;
    } rows[] = {{3, false}, {4, true}};
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.failing);
        // The count covers one whole open, so each row starts again from zero.
        auto count = std::make_shared<int>(0);
        // The running number gives each row a device name of its own.
        sim::InstalledDevice device("classic" + std::to_string(n++), sim::J82Profile(),
                                    InquiryFailingAt(count, r.failing));
        ASSERT_EQ(device.Status(), 0u);
        // Manual-reset and set from the start, so checking the event does not clear it.
        HANDLE online =
            CreateEventW(nullptr, TRUE, TRUE, support::DeviceOnlineEventName(device.InterfacePath())->c_str());
        log->Clear();
        sim::CommandLog::Instance().Clear();
        TestDriver driver(device.InterfacePath(), false);
        const DWORD result = driver.OpenScanner();
        // With the third INQUIRY refused no header arrives, so the qualifier is still 0 when it is
        // checked.
        const bool qualifierRefused = log->Contains(u"GetScannerCfg failed because EngineInq.ProductQualifier=0");
        // NVRAM reads show how far the open got: one when the failed block is tolerated, none when
        // the qualifier check stops the open first.
        size_t nvramReads = 0;
        for (const auto& e : sim::CommandLog::Instance().EntriesOf(device.Engine().Name())) {
            if (e.phase == sim::LogPhase::Command && e.opcode == sim::kOpRead) ++nvramReads;
        }
        if (r.tolerated) {
            EXPECT_EQ(result, LLD_ERR_OK);
            EXPECT_FALSE(qualifierRefused);
            EXPECT_EQ(nvramReads, 1u);
        } else {
            EXPECT_NE(result, LLD_ERR_OK);
            // The open has to return the engine's own last error, not a general failure code.
            EXPECT_EQ(result, driver.Engine().m_dwLastError);
            EXPECT_TRUE(qualifierRefused);
            EXPECT_EQ(nvramReads, 0u);
        }
        driver.CloseScanner();
        CloseHandle(online);
    }
    // The level is set through a static call and outlives this test's log object, so it is put
    // back to 0.
    j82test::RecordingLog::SetLevel(kDriverFeature, 0);
}

TEST(ScannerConfiguration, SerialNumberIsAtMost24CharactersOfTheNVRAM)
{
    j82test::ScopedTimeScale scale(kScale);
    struct Row {
        const char* serial;
        const char16_t* expected;
    } rows[] = {
        {"J82S0000000000000000042Z", u"J82S0000000000000000042Z"},  // fills the field, no zero after it
        {"SHORT1", u"SHORT1"},
    };
    int n = 0;
    for (const Row& r : rows) {
        sim::ModelProfile profile = sim::J82Profile();
        profile.nvram.serialNumber = r.serial;
        // Non-zero bytes behind a full field reveal a read that runs past the 24 characters: they
        // would show up at the end of the serial text.
        profile.nvram.powerSavingTime = 0x4142;  // "AB" right behind the serial field
        sim::InstalledDevice device("serial" + std::to_string(n++), profile);
        ASSERT_EQ(device.Status(), 0u);
        HANDLE online =
            CreateEventW(nullptr, TRUE, TRUE, support::DeviceOnlineEventName(device.InterfacePath())->c_str());
        TestDriver driver(device.InterfacePath());
        // Until the configuration is read the serial text is the path's instance part.
        EXPECT_EQ(driver.SerialNumber(), u"sim82000001");
        ASSERT_EQ(driver.OpenScanner(), LLD_ERR_OK);
        // The NVRAM text has now replaced the instance part of the path. The first row has to stop
        // at the field's length, the second after its six characters.
        EXPECT_EQ(driver.SerialNumber(), r.expected);
        EXPECT_EQ(driver.FirmwareVersion(), u"1.00");
        EXPECT_EQ(driver.CloseScanner(), LLD_ERR_OK);
        CloseHandle(online);
    }
}

}  // namespace
}  // namespace sessiontest
