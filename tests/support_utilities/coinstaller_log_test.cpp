/*
 * Checks what CoInstallerLog writes to the log under C:\Log. The folder acts as the switch:
 * without it a call leaves no trace, so the other tests create it first. They then compare the
 * whole file with the expected bytes, or put a link where the log belongs and check that its
 * target is unchanged.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/utilities/utilities.h"
#include "tests/common/program_folder.h"
#include "tests/support_utilities/installer_log.h"

namespace {

TEST(CoInstallerLog, WithoutTheLogFolderNothingIsWrittenAndNothingMade)
{
    // Logging must not disturb the caller's last error, so a known value is set before the call
    // and read back after it.
    SetLastError(1234);
    CoInstallerLog(u"Attempt to stop service %s", u"J82HQ_0001_3");
    EXPECT_EQ(GetLastError(), 1234u);
    EXPECT_FALSE(std::filesystem::exists(platform::HostPathOf(u"C:\\Log")));
}

TEST(CoInstallerLog, LineHasTheTimeIdsMessageAndLineEnd)
{
    j82test::EnableInstallerLog();
    using namespace std::chrono;
    // With the clock fixed, GetLocalTime below yields the same time as the log line, in whatever
    // time zone the test runs. The 45 milliseconds still appear as 000.
    platform::SetWallClockOverride(system_clock::time_point(seconds(1621933447) + milliseconds(45)));
    SYSTEMTIME local{};
    GetLocalTime(&local);
    SetLastError(87);
    CoInstallerLog(u"StopService %s  TimeOut %d%%", u"J82HQ_0001_3", 1234567);
    CoInstallerLog(u"gr\u00FC\u00DFe \u20AC");
    platform::SetWallClockOverride(std::nullopt);
    EXPECT_EQ(GetLastError(), 87u);

    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "%d/%02d/%02d %02d:%02d:%02d:000 PID:%08X TID:%08X ", local.wYear,
                  local.wMonth, local.wDay, local.wHour, local.wMinute, local.wSecond, GetCurrentProcessId(),
                  GetCurrentThreadId());
    // The text is stored in single bytes, with "?" for the euro sign. The literal is split because
    // the "e" would otherwise be read as part of the hex escape.
    const std::string expected = std::string(prefix) + "StopService J82HQ_0001_3  TimeOut 1234567%\r\n" + prefix +
                                 "gr\xFC\xDF"
                                 "e ?\r\n";
    EXPECT_EQ(j82test::ReadTextFile(j82test::InstallerLogPath()), expected);
}

TEST(CoInstallerLog, ALinkInPlaceOfTheLogIsNotFollowed)
{
    j82test::EnableInstallerLog();
    const std::string elsewhere = platform::SystemRoot() + "/elsewhere.txt";
    std::ofstream(elsewhere) << "keep";
    ASSERT_EQ(symlink(elsewhere.c_str(), j82test::InstallerLogPath().c_str()), 0);
    CoInstallerLog(u"Attempt to stop service %s", u"X");
    EXPECT_EQ(j82test::ReadTextFile(elsewhere), "keep");
}

}  // namespace
