/*
 * Checks the basic Windows services that the platform layer provides on Linux: last error, thread
 * ids, critical sections, clocks, debug output, drive paths and the reported version. The tests
 * call the Windows function and compare its answer with the kernel, the environment or a fixed
 * value. The clock and version tests change settings held outside the test, so they put them back
 * before they end; otherwise later tests in the same process would run with them.
 */
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/windows.h"

namespace {

TEST(LastError, IsKeptPerThread)
{
    SetLastError(5);
    // The new thread must start from 0 although 5 is already set here, and its own 1167 must not
    // reach this thread. The join comes first, so the last check runs after that write.
    std::thread other([] {
        EXPECT_EQ(GetLastError(), 0u);
        SetLastError(1167);
    });
    other.join();
    EXPECT_EQ(GetLastError(), 5u);
}

TEST(ThreadId, IsTheKernelsIdOfEachThreadAndOfAForkedChild)
{
    const DWORD mine = GetCurrentThreadId();
    EXPECT_EQ(mine, static_cast<DWORD>(syscall(SYS_gettid)));
    EXPECT_EQ(GetCurrentThreadId(), mine);
    // Holds a verdict, not an id: 1 when the new thread's answer matched the kernel's. Joining at
    // once makes the result readable on the next line.
    DWORD other = 0;
    std::thread([&] { other = GetCurrentThreadId() == static_cast<DWORD>(syscall(SYS_gettid)) ? 1 : 0; }).join();
    EXPECT_EQ(other, 1u);
    // The child's thread is another thread than the one that forked: it
    // must not answer with the parent's id.
    const pid_t child = fork();
    // Only the forking thread lives on in the child, as its main thread, so its id must equal the
    // process id. The verdict travels back as the exit status, because a failed expectation in the
    // child would not be counted by the parent. _exit keeps the child from running the remaining
    // tests and the exit handlers.
    if (child == 0) {
        const DWORD id = GetCurrentThreadId();
        _exit(id == static_cast<DWORD>(syscall(SYS_gettid)) && id != mine && id == GetCurrentProcessId() ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(GetCurrentThreadId(), mine);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    bool entered = true;
    // The attempt has to come from another thread, since the owner could enter a third time. Two
    // enters need two leaves before the section may be deleted.
    std::thread other([&] { entered = TryEnterCriticalSection(&cs) != FALSE; });
    other.join();
    EXPECT_FALSE(entered);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    DeleteCriticalSection(&cs);
}

TEST(Clock, ScaleShortensWaitsAndSpeedsTicks)
{
    const double saved = platform::TimeScale();
    platform::SetTimeScale(0.01);
    const ULONGLONG before = GetTickCount64();
    const auto start = std::chrono::steady_clock::now();
    // At scale 0.01 these 10000 ms should take about 100 ms of real time while the tick count
    // still advances by about 10000. The bounds of 2 s and 9900 leave room for a slow machine and
    // for rounding.
    Sleep(10000);
    const auto real = std::chrono::steady_clock::now() - start;
    const ULONGLONG ticks = GetTickCount64() - before;
    platform::SetTimeScale(saved);
    EXPECT_LT(real, std::chrono::seconds(2));
    EXPECT_GE(ticks, 9900u);
    // INFINITE is not a number of milliseconds to scale; it must stay an endless wait.
    EXPECT_EQ(platform::ScaledWait(INFINITE), std::chrono::nanoseconds::max());
}

TEST(Clock, PinnedWallClockGivesMillisecondsExactly)
{
    using namespace std::chrono;
    // 1621933447 s is 18772 whole days plus 32647 s, and 32647 s is 09:04:07. The 5 ms must come
    // through unrounded.
    platform::SetWallClockOverride(system_clock::time_point(seconds(1621933447) + milliseconds(5)));
    SYSTEMTIME utc{};
    GetSystemTime(&utc);
    platform::SetWallClockOverride(std::nullopt);
    EXPECT_EQ(utc.wYear, 2021);
    EXPECT_EQ(utc.wMonth, 5);
    EXPECT_EQ(utc.wDay, 25);
    EXPECT_EQ(utc.wHour, 9);
    EXPECT_EQ(utc.wMinute, 4);
    EXPECT_EQ(utc.wSecond, 7);
    EXPECT_EQ(utc.wMilliseconds, 5);
}

TEST(DebugOutput, IsCapturedForTests)
{
    // Empties what earlier code may have written, so that the comparison sees these two lines
    // alone. Taking the text also clears it, hence the empty second result.
    platform::TakeDebugOutput();
    OutputDebugStringW(u"one\n");
    OutputDebugStringA("two\n");
    EXPECT_EQ(platform::TakeDebugOutput(), u"one\ntwo\n");
    EXPECT_EQ(platform::TakeDebugOutput(), u"");
}

TEST(SystemRoot, FollowsTheEnvironmentAndMapsDrivePaths)
{
    const std::string root = platform::SystemRoot();
    EXPECT_EQ(root, std::getenv("J82_SYSROOT"));
    EXPECT_EQ(platform::HostPathOf(u"C:\\ProgramData\\Lumexa\\"), root + "/C/ProgramData/Lumexa");
    EXPECT_EQ(platform::HostPathOf(u"\\\\?\\c:\\x\\..\\y"), root + "/C/y");

    // Linux names are case-sensitive, so folders that exist are matched ignoring case and given
    // their real spelling. J82 does not exist and keeps the spelling asked for.
    std::filesystem::create_directories(root + "/C/Program Files/Lumexa");
    EXPECT_EQ(platform::HostPathOf(u"C:\\PROGRAM FILES\\lumexa\\J82"), root + "/C/Program Files/Lumexa/J82");
}

}  // namespace

TEST(WindowsVersion, SixTwoUnlessATestSaysOtherwise)
{
    // Zeroed, so the size field is 0 and the first call must refuse it.
    OSVERSIONINFOW version{};
    EXPECT_FALSE(GetVersionExW(&version));  // the size must be given
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    version.dwOSVersionInfoSize = sizeof version;
    ASSERT_TRUE(GetVersionExW(&version));
    EXPECT_EQ(version.dwMajorVersion, 6u);
    EXPECT_EQ(version.dwMinorVersion, 2u);
    EXPECT_EQ(version.dwPlatformId, VER_PLATFORM_WIN32_NT);
    platform::SetWindowsMajorVersionOverride(5);
    ASSERT_TRUE(GetVersionExW(&version));
    EXPECT_EQ(version.dwMajorVersion, 5u);
    platform::SetWindowsMajorVersionOverride(std::nullopt);
    ASSERT_TRUE(GetVersionExW(&version));
    EXPECT_EQ(version.dwMajorVersion, 6u);
}
