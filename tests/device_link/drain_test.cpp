// The open with drain: pipe resets around reads of stale bulk-in data until
// a read comes back empty, and the device that never stops sending.
#include "tests/common/device_link/link_fixture.h"

namespace linktest {
namespace {

class Drain : public LinkTest {};

TEST_F(Drain, ResetsThePipesAndReadsStaleDataUntilAReadComesBackEmpty)
{
    device.Engine().QueueStaleData(std::vector<std::uint8_t>(1500, 0x11));
    device.Engine().QueueStaleData(std::vector<std::uint8_t>(10, 0x22));
    TestUsbDevice usb;
    usb.SetUniqueName(device.InterfacePath());
    sim::CommandLog::Instance().Clear();
    log->Clear();

    ASSERT_TRUE(usb.Open(true));
    EXPECT_TRUE(usb.IsOpen());
    EXPECT_EQ(usb.GetTimeout(), 10000u);

    std::vector<std::string> timeline;
    for (const sim::LogEntry& e : SimLog()) {
        switch (e.phase) {
        case sim::LogPhase::PipeReset: timeline.push_back("reset " + std::to_string(e.pipe)); break;
        case sim::LogPhase::StaleIn: timeline.push_back("stale " + std::to_string(e.length)); break;
        case sim::LogPhase::RequestCancelled: timeline.push_back("cancelled " + std::to_string(e.pipe)); break;
        default: timeline.push_back(sim::LogPhaseName(e.phase)); break;
        }
    }
    // One transfer per read, at most 1024 bytes; the empty read is the one
    // that times out (and is cancelled).
    EXPECT_EQ(timeline, (std::vector<std::string>{"reset 2", "reset 1", "stale 1024", "stale 476", "stale 10",
                                                  "cancelled 1", "reset 2", "reset 1"}));
    EXPECT_EQ(Lines(u"Timeout set to 100 ms"), 1u);
    EXPECT_EQ(Lines(u"Timeout set to 10000 ms"), 1u);
    EXPECT_EQ(Lines(u"Executing Reset on Pipe 2"), 2u);
    EXPECT_EQ(Lines(u"Executing Reset on Pipe 1"), 2u);
    EXPECT_EQ(Lines(u"Device Read Exit. Bytes Read 0"), 1u);
    EXPECT_EQ(log->Entries().back().text, u"Device Open Entered");
    EXPECT_EQ(device.Engine().PendingRequestCount(), 0u);
}

TEST_F(Drain, AnOpenWithoutFlushOrAFailedOpenDrainsNothing)
{
    device.Engine().QueueStaleData({1, 2, 3});
    TestUsbDevice usb;
    usb.SetUniqueName(device.InterfacePath());
    sim::CommandLog::Instance().Clear();
    ASSERT_TRUE(usb.Open(false));
    EXPECT_TRUE(SimLog().empty());

    TestUsbDevice missing;
    missing.SetUniqueName(u"\\\\?\\usb#vid_4a82&pid_0082#none#{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
    log->Clear();
    EXPECT_FALSE(missing.Open(true));
    EXPECT_EQ(Lines(u"Executing Reset on Pipe 2"), 0u);
    EXPECT_EQ(log->Entries().back().text, u"Device Open Entered");
}

TEST_F(Drain, GivesUpOnADeviceThatNeverStopsSendingAndClosesIt)
{
    // Logging off, as the drain of a real device would run; the limit is
    // the model's, lowered here so the test stays short.
    SetLinkLogLevels(0);
    TestUsbDevice usb;
    EXPECT_EQ(usb.DrainReadLimit(), 0x100000u);
    usb.SetDrainReadLimit(64);
    usb.SetUniqueName(device.InterfacePath());
    device.Engine().SetEndlessData(true);
    sim::CommandLog::Instance().Clear();

    EXPECT_FALSE(usb.Open(true));
    EXPECT_FALSE(usb.IsOpen());
    EXPECT_EQ(usb.GetTimeout(), 10000u);
    std::uint64_t reads = 0;
    std::vector<std::string> resets;
    for (const sim::LogEntry& e : SimLog()) {
        if (e.phase == sim::LogPhase::EndlessIn) {
            reads += e.repeat;
            EXPECT_EQ(e.length / e.repeat, 1024u);
        }
        if (e.phase == sim::LogPhase::PipeReset) resets.push_back("reset " + std::to_string(e.pipe));
    }
    EXPECT_EQ(reads, 64u);
    EXPECT_EQ(resets, (std::vector<std::string>{"reset 2", "reset 1", "reset 2", "reset 1"}));
    EXPECT_TRUE(log->Entries().empty());
}

}  // namespace
}  // namespace linktest
