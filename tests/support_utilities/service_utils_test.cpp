/*
 * Checks the texts given to service states and start types, then how StopService deals with a
 * service that is absent, cannot be opened, stops, hangs or stops late. The stop tests that get as
 * far as a running service write its key, start a fake service told how to behave, call
 * StopService, and then look at the result, the fake's process and the installer log. The log and
 * the injected failures live outside the fixture, so each test depends on SetUp and TearDown. The
 * timing tests must scale the platform clock before they start the fake.
 */
#include <gtest/gtest.h>

#include "support/utilities/utilities.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/support_utilities/fake_service_control.h"
#include "tests/support_utilities/installer_log.h"

namespace {

// One number is looked up in both tables, since its meaning differs: 2 is SERVICE_START_PENDING as
// a state but SERVICE_AUTO_START as a start type.
struct NameCase {
    DWORD value;
    const char16_t* state;
    const char16_t* startType;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the failing value in
// decimal instead of dumping the struct's bytes.
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.value; }

class ServiceNames : public testing::TestWithParam<NameCase> {};

TEST_P(ServiceNames, StateAndStartTypeTexts)
{
    EXPECT_EQ(ServiceStateName(GetParam().value), GetParam().state);
    EXPECT_EQ(ServiceStartTypeName(GetParam().value), GetParam().startType);
}

// States run from 1 to 7 and start types from 0 to 4, so 0, 5 and 8 test the edges of the two
// ranges. The number always follows as eight upper-case hex digits.
INSTANTIATE_TEST_SUITE_P(Values, ServiceNames,
                         testing::Values(NameCase{0, u"Undefine 00000000", u"SERVICE_BOOT_START 00000000"},
                                         NameCase{1, u"SERVICE_STOPPED 00000001", u"SERVICE_SYSTEM_START 00000001"},
                                         NameCase{2, u"SERVICE_START_PENDING 00000002", u"SERVICE_AUTO_START 00000002"},
                                         NameCase{3, u"SERVICE_STOP_PENDING 00000003",
                                                  u"SERVICE_DEMAND_START 00000003"},
                                         NameCase{4, u"SERVICE_RUNNING 00000004", u"SERVICE_DISABLED 00000004"},
                                         NameCase{5, u"SERVICE_CONTINUE_PENDING 00000005", u"Undefine 00000005"},
                                         NameCase{6, u"SERVICE_PAUSE_PENDING 00000006", u"Undefine 00000006"},
                                         NameCase{7, u"SERVICE_PAUSED 00000007", u"Undefine 00000007"},
                                         NameCase{8, u"Undefine 00000008", u"Undefine 00000008"},
                                         NameCase{0xFFFFFFFFu, u"Undefine FFFFFFFF", u"Undefine FFFFFFFF"}));

class StopServiceTest : public testing::Test {
protected:
    void SetUp() override { j82test::EnableInstallerLog(); }
    // A failure that no call used up, as in the first test below, would otherwise reach the next
    // test.
    void TearDown() override { platform::ClearInjectedFailures(); }
};

TEST_F(StopServiceTest, ServiceWithoutAKeyIsNotInstalledAndTheManagerIsNotAsked)
{
    // Works as a trip wire: if StopService asked the manager, a failure line would join the log
    // and break the exact comparison below.
    platform::InjectFailure(platform::FailurePoint::OpenSCManager, ERROR_ACCESS_DENIED);
    EXPECT_FALSE(IsServiceInstalled(u"J82HQ_0009_1"));
    EXPECT_FALSE(StopService(u"J82HQ_0009_1"));
    // The first line comes from IsServiceInstalled; the other two come from StopService, which
    // logs its attempt before it finds the key missing.
    EXPECT_EQ(j82test::InstallerLogMessages(), (std::vector<std::string>{"The service J82HQ_0009_1 is not installed",
                                                                         "Attempt to stop service J82HQ_0009_1",
                                                                         "The service J82HQ_0009_1 is not installed"}));
}

TEST_F(StopServiceTest, ManagerAndServiceOpenFailuresAreLogged)
{
    j82test::InstallServiceKey(u"J82HQ_0001_3", SERVICE_AUTO_START);
    // The key was written in upper case, so this also shows that the lookup ignores case.
    EXPECT_TRUE(IsServiceInstalled(u"j82hq_0001_3"));
    platform::InjectFailure(platform::FailurePoint::OpenSCManager, ERROR_ACCESS_DENIED, 1);
    EXPECT_FALSE(StopService(u"J82HQ_0001_3"));
    EXPECT_TRUE(j82test::InstallerLogHas("Failed to open service manager with error 00000005"));
    // The manager must open again here, or this failure would never be reached; that is why the
    // one above is limited to a single use.
    platform::InjectFailure(platform::FailurePoint::OpenService, ERROR_SERVICE_DOES_NOT_EXIST, 1);
    EXPECT_FALSE(StopService(u"J82HQ_0001_3"));
    // The code is logged in hex: ERROR_SERVICE_DOES_NOT_EXIST is 1060, which is 0x424.
    EXPECT_TRUE(j82test::InstallerLogHas("Failed to open Service J82HQ_0001_3 with error 00000424"));
}

TEST_F(StopServiceTest, ServiceThatStopsGivesTrue)
{
    j82test::InstallServiceKey(u"J82HQ_0001_3", SERVICE_AUTO_START);
    j82test::FakeService fake(u"J82HQ_0001_3", u"stops");
    EXPECT_TRUE(StopService(u"J82HQ_0001_3"));
    // StopService returns on the reported state, and the process may end a little later, so wait
    // before reading its exit code.
    EXPECT_EQ(WaitForSingleObject(fake.Process(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(fake.ExitCode(), 0u);
    const auto log = j82test::InstallerLogMessages();
    // Fatal on purpose, because the lines below index into the log.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "Attempt to stop service J82HQ_0001_3");
    EXPECT_EQ(log[1], "StopService QueryServiceConfig J82HQ_0001_3 ServiceType: SERVICE_AUTO_START 00000002");
    EXPECT_EQ(log.back(), "StopService-QueryServiceStatusEx: J82HQ_0001_3 state: SERVICE_STOPPED 00000001");
    EXPECT_FALSE(j82test::InstallerLogHas("StopService J82HQ_0001_3  TimeOut"));
}

TEST_F(StopServiceTest, ServiceStuckInStopPendingIsKilledAfterTheTimeout)
{
    // Platform time runs 100 times faster, so the 15000 ms time-out takes about 150 ms.
    j82test::ScopedTimeScale fast(0.01);
    j82test::InstallServiceKey(u"J82HQ_0002_4", SERVICE_DEMAND_START);
    j82test::FakeService fake(u"J82HQ_0002_4", u"stuck");
    const ULONGLONG start = GetTickCount64();
    EXPECT_FALSE(StopService(u"J82HQ_0002_4"));
    EXPECT_GE(GetTickCount64() - start, 15000u);
    // A generous wait: at this scale 10000 ms would be 100 ms of real time,
    // too little for a loaded machine to reap the killed process.
    EXPECT_EQ(WaitForSingleObject(fake.Process(), 1000000), WAIT_OBJECT_0);
    // A fake that ends by itself gives 0, as in the test above; this code shows that it was
    // terminated.
    EXPECT_EQ(fake.ExitCode(), 0xFFFFFFFFu);

    const auto log = j82test::InstallerLogMessages();
    EXPECT_TRUE(j82test::InstallerLogHas("StopService J82HQ_0002_4  TimeOut"));
    EXPECT_TRUE(j82test::InstallerLogHas("KillTheProcess Terminate Process successful."));
    EXPECT_EQ(log.back(), "StopService-QueryServiceStatusEx: J82HQ_0002_4 state: SERVICE_STOP_PENDING 00000003");
    // A look about every second on the platform clock; the kill comes with
    // the first look at or after 15000 ms.
    std::vector<long> elapsed;
    const std::string marker = "(dwCurrent-dwStart):";
    for (const auto& line : log) {
        const size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        // std::stol stops at the first character that is not a digit, so the rest of the line does
        // no harm.
        elapsed.push_back(std::stol(line.substr(at + marker.size())));
        EXPECT_NE(line.find(" dwTimeOut:15000"), std::string::npos) << line;
    }
    // The checks below read the first two and the last two entries.
    ASSERT_GE(elapsed.size(), 3u);
    // With looks at least 1000 ms apart and the last but one before 15000, there can be at most
    // 16: 0, 1000 and so on up to 15000.
    EXPECT_LE(elapsed.size(), 16u);
    EXPECT_GE(elapsed.back(), 15000);
    EXPECT_LT(elapsed[elapsed.size() - 2], 15000);
    EXPECT_GE(elapsed[1] - elapsed[0], 1000);
}

TEST_F(StopServiceTest, ServiceThatStopsJustBeforeTheTimeIsUpIsNotKilled)
{
    // The service reports stopped a little before the time is up, so the
    // last look before the time-out or the first one after it finds it
    // stopped; its process stays a while longer. The margin is a whole look
    // (200 ms of real time at this scale), so a loaded machine keeps it.
    j82test::ScopedTimeScale fast(0.2);
    j82test::InstallServiceKey(u"J82HQ_0003_5", SERVICE_DEMAND_START);
    // 14000 ms leaves 1000 ms before the time-out, or 2.8 s against 3 s of real time.
    j82test::FakeService fake(u"J82HQ_0003_5", u"late 14000");
    EXPECT_TRUE(StopService(u"J82HQ_0003_5"));
    // A zero wait only polls: WAIT_TIMEOUT means the process is still running, so nothing killed
    // it.
    EXPECT_EQ(WaitForSingleObject(fake.Process(), 0), WAIT_TIMEOUT);
    EXPECT_FALSE(j82test::InstallerLogHas("StopService J82HQ_0003_5  TimeOut"));
    EXPECT_EQ(j82test::InstallerLogMessages().back(),
              "StopService-QueryServiceStatusEx: J82HQ_0003_5 state: SERVICE_STOPPED 00000001");
}

}  // namespace
