/*
 * Starts real child processes through the Windows process calls and checks what comes back:
 * handles, exit codes, error codes, inherited output and the environment the child sees. Most
 * tests run j82-process-helper, told by its arguments to sleep, to exit with a code or to write a
 * report file. Start launches it, WaitAndClose collects the exit code and gives up the handles,
 * and Report turns the written file into a map. One test bypasses CreateProcessW and uses
 * posix_spawn, so that the child's environment holds exactly what a case lists.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/program_folder.h"

namespace {

// Fixture that resets the platform environment on both sides of a test, because tests here set
// variables such as Path and leave them set when they end.
class Processes : public testing::Test {
protected:
    void SetUp() override { platform::ResetEnvironment(); }
    void TearDown() override { platform::ResetEnvironment(); }

    // Starts the helper with the given command line; empty info on failure.
    static PROCESS_INFORMATION Start(std::u16string line, const char16_t* folder = nullptr)
    {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        // CreateProcessW takes a writable command line, which is why line is received by value and
        // its own buffer is handed over.
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup, &info)) {
            return PROCESS_INFORMATION{};
        }
        return info;
    }

    // Ends the use of a started process: waits up to 20 seconds, reads the exit code while the
    // handle is still open, then closes both handles. The members of info keep their old values,
    // so the caller must not use them afterwards. The checks are EXPECT because a fatal ASSERT
    // cannot be used in a function that returns a value.
    static DWORD WaitAndClose(PROCESS_INFORMATION& info)
    {
        EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
        DWORD code = 0;
        EXPECT_TRUE(GetExitCodeProcess(info.hProcess, &code));
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        return code;
    }

    // The helper's report: every "key=value" line; arguments as arg0, arg1...
    static std::map<std::string, std::string> Report(const std::string& file)
    {
        std::map<std::string, std::string> out;
        std::istringstream in(j82test::ReadTextFile(file));
        std::string line;
        int arg = 0;
        while (std::getline(in, line)) {
            // Splits at the first '=', so a value may contain more of them. Without one, eq is
            // npos and eq + 1 wraps to 0, which makes the whole line both key and value.
            const size_t eq = line.find('=');
            std::string key = line.substr(0, eq);
            // Repeated "arg" lines would overwrite one another in the map, so they are numbered in
            // file order from 0. Other repeated keys keep their last value.
            if (key == "arg") key += std::to_string(arg++);
            out[key] = line.substr(eq + 1);
        }
        return out;
    }
};

// A detached child (a COM server, a service) must not keep its starter's
// output open: a pipe of the starter's standard output ends when the starter
// lets go of it, while the child still runs.
TEST_F(Processes, ADetachedChildHoldsNoneOfItsStartersOutput)
{
    // The attached run is the control: it shows that an inherited writing end does keep the pipe
    // open, so the detached result means something.
    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached ? "detached" : "attached");
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        const int savedOut = dup(1);
        ASSERT_GE(savedOut, 0);
        // Descriptor 1 becomes the pipe while the child is started, so a child that inherits
        // standard output inherits a writing end.
        ASSERT_EQ(dup2(pipeEnds[1], 1), 1);
        // Descriptor 1 is now this process's one remaining writing end. If this copy stayed open,
        // the pipe could not reach its end even with a detached child.
        close(pipeEnds[1]);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        std::u16string line = u"j82-process-helper sleep 3000";
        const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                                            detached ? DETACHED_PROCESS : 0, nullptr, nullptr, &startup, &info);
        // Putting the old output back also drops the last writing end held here. It comes before
        // the check of started so that a failure message goes to the real output and not into the
        // pipe.
        dup2(savedOut, 1);
        close(savedOut);
        ASSERT_TRUE(started);
        pollfd reader{pipeEnds[0], POLLIN, 0};
        // With no writer left, the pipe reads its end at once (POLLHUP); the
        // attached child still holds its copy of the writing end.
        const int ready = poll(&reader, 1, 500);
        // Attached, the poll should time out with 0, which makes the left side false; detached, it
        // should return 1 with POLLHUP set, which makes it true.
        EXPECT_EQ(ready == 1 && (reader.revents & POLLHUP) != 0, detached);
        close(pipeEnds[0]);
        // Ends the child early instead of sitting out its sleep; the exit code is of no interest
        // here.
        TerminateProcess(info.hProcess, 1);
        WaitAndClose(info);
    }
}

TEST_F(Processes, ExitCodeIsStillActiveUntilTheProcessEndsAndTheHandlesAreWaitable)
{
    PROCESS_INFORMATION info = Start(u"j82-process-helper sleep 300");
    ASSERT_NE(info.hProcess, nullptr);
    EXPECT_NE(info.dwProcessId, 0u);
    EXPECT_EQ(GetProcessId(info.hProcess), info.dwProcessId);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(info.hProcess, &code));
    // STILL_ACTIVE is an ordinary number (259) in the place of an exit code, so this has to be
    // read while the child is still sleeping.
    EXPECT_EQ(code, STILL_ACTIVE);
    ASSERT_TRUE(GetExitCodeThread(info.hThread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    HANDLE both[2] = {info.hProcess, info.hThread};
    // TRUE asks for both handles to be signalled, so the thread handle must become ready along
    // with the process handle. The wait uses nothing up, and WaitAndClose can wait on the process
    // again.
    EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitAndClose(info), 0u);

    // The values stay within the 8 bits of a POSIX exit status. This command line names the helper
    // with ".exe" and the one above without, and both must find it.
    for (DWORD expected : {0u, 3u, 250u}) {
        PROCESS_INFORMATION run = Start(u"j82-process-helper.exe exit " + platform::Widen(std::to_string(expected)));
        ASSERT_NE(run.hProcess, nullptr);
        EXPECT_EQ(WaitAndClose(run), expected);
    }
}

TEST_F(Processes, ChildGetsTheSplitArgumentsFolderEnvironmentAndCommandLine)
{
    // The folder is created as "Work" but passed to Start as "work", so the child's folder must be
    // found without regard to case.
    std::filesystem::create_directories(platform::HostPathOf(u"C:\\Work"));
    ASSERT_TRUE(SetEnvironmentVariableW(u"J82_TEST_VALUE", u"from the stand-in"));
    // Mixes a Windows folder with two host folders. The child must see this text unchanged as
    // Path, while its host PATH keeps just the host folders, joined by ':' instead of ';'.
    ASSERT_TRUE(SetEnvironmentVariableW(u"Path", u"C:\\Program Files\\Common Files\\Lumexa\\;/usr/bin;/bin"));
    // Kept to show at the end that starting a child with another PATH leaves this process's own
    // PATH alone.
    const std::string realPath = std::getenv("PATH");
    const std::string reportFile = platform::SystemRoot() + "/report.txt";
    // Joined by append: a literal + temporary string draws a false
    // -Wstringop-overflow from g++ 12 at -O2 and above.
    const std::u16string line = std::u16string(u"\"")
                                    .append(platform::Widen(j82test::ProgramFolder()))
                                    .append(u"/j82-process-helper\" report ")
                                    .append(platform::Widen(reportFile))
                                    .append(u" \"two words\" a\\\\\\\"b \"c\"\"d\" e\\f");

    PROCESS_INFORMATION info = Start(line, u"C:\\work");
    ASSERT_NE(info.hProcess, nullptr);
    // The report run ends with 7. Waiting for that end also means the file is complete before it
    // is read.
    EXPECT_EQ(WaitAndClose(info), 7u);

    auto report = Report(reportFile);
    // Numbering counts the program as arg0 and "report" as arg1, so the file name is arg2.
    EXPECT_EQ(report["arg2"], reportFile);
    EXPECT_EQ(report["arg3"], "two words");
    // Follows the Windows quoting rules: three backslashes before a quote give one backslash and a
    // literal quote. Below, a doubled quote inside quotes gives one quote, and a backslash not
    // followed by a quote stays as it is.
    EXPECT_EQ(report["arg4"], "a\\\"b");
    EXPECT_EQ(report["arg5"], "c\"d");
    EXPECT_EQ(report["arg6"], "e\\f");
    EXPECT_EQ(report["cwd"], platform::HostPathOf(u"C:\\Work"));
    EXPECT_EQ(report["J82_TEST_VALUE"], "from the stand-in");
    EXPECT_EQ(report["Path"], "C:\\Program Files\\Common Files\\Lumexa\\;/usr/bin;/bin");
    EXPECT_EQ(report["host PATH"], "/usr/bin:/bin");
    EXPECT_EQ(report["J82_SYSROOT"], platform::SystemRoot());
    EXPECT_EQ(report["command line"], platform::Narrow(line));
    EXPECT_EQ(std::getenv("PATH"), realPath);
}

TEST_F(Processes, OnlyStartedProcessesCanBeOpenedAndTerminated)
{
    PROCESS_INFORMATION info = Start(u"j82-process-helper sleep 60000");
    ASSERT_NE(info.hProcess, nullptr);
    // A second handle to the same process: ending it through this one must show through
    // info.hProcess as well.
    HANDLE opened = OpenProcess(PROCESS_ALL_ACCESS, FALSE, info.dwProcessId);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(TerminateProcess(opened, 0xFFFFFFFFu));
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(opened, &code));
    // All 32 bits must come back, although a POSIX exit status carries 8.
    EXPECT_EQ(code, 0xFFFFFFFFu);
    EXPECT_FALSE(TerminateProcess(opened, 1));  // already ended
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CloseHandle(opened);
    EXPECT_EQ(WaitAndClose(info), 0xFFFFFFFFu);

    // Process 1 exists on the host but was not started from here, and it is refused with the error
    // for an unknown process id.
    EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, 1), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    HANDLE self = OpenProcess(PROCESS_ALL_ACCESS, FALSE, GetCurrentProcessId());
    ASSERT_NE(self, nullptr);
    // This process may be opened but not ended, whether through a real handle or the pseudo
    // handle; a call that succeeded would take the test run down with it.
    EXPECT_FALSE(TerminateProcess(self, 1));
    EXPECT_FALSE(TerminateProcess(GetCurrentProcess(), 1));
    CloseHandle(self);
}

// A program a user starts names its system root by J82_SYSROOT or, with
// that unset, by HOME; a process of this root may be opened however its
// environment spells the path, one of another root may not.
TEST_F(Processes, AProcessOfThisRootOpensByItsVariableOrItsHomeAndOneOfAnotherRootDoesNot)
{
    const std::filesystem::path base = platform::SystemRoot();
    const std::string home = (base / "home").string();
    const std::string root = home + "/.local/state/j82";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(base / "elsewhere");
    std::filesystem::create_directory_symlink(home, base / "home-link");
    const char* previous = std::getenv("J82_SYSROOT");
    // Copied because the setenv below may invalidate the pointer that getenv returned.
    const std::string previousRoot = previous != nullptr ? previous : "";
    // This process now has the root that a child with HOME set to home arrives at by default.
    setenv("J82_SYSROOT", root.c_str(), 1);

    struct Case {
        const char* what;
        std::vector<std::string> environment;
        // Working folder of the child. It matters for the relative path case; elsewhere it is "/".
        std::string folder;
        bool opens;
    };
    const std::string link = (base / "home-link").string();
    const std::string elsewhere = (base / "elsewhere").string();
    const std::vector<Case> cases = {
        {"HOME only", {"HOME=" + home}, "/", true},
        {"HOME with a trailing slash", {"HOME=" + home + "/"}, "/", true},
        {"HOME through a symbolic link", {"HOME=" + link}, "/", true},
        {"an empty variable counts as unset", {"J82_SYSROOT=", "HOME=" + home}, "/", true},
        {"the variable spelled otherwise", {"J82_SYSROOT=" + link + "/./.local//state/j82/"}, "/", true},
        {"the variable relative to the working folder", {"J82_SYSROOT=.local/state/j82"}, home, true},
        {"HOME of another root", {"HOME=" + elsewhere}, "/", false},
        {"the variable wins over HOME", {"J82_SYSROOT=" + elsewhere, "HOME=" + home}, "/", false},
        {"neither", {}, "/", false},
    };
    const std::string program = j82test::ProgramFolder() + "/j82-process-helper";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {program, "sleep", "60000"};
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // envp needs writable char pointers, so the strings are copied and must outlive the spawn
        // call.
        std::vector<std::string> environment = c.environment;
        std::vector<char*> envp;
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addchdir_np(&actions, c.folder.c_str());
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Until the program has started (its runtime may start it over
        // once), its environment is not yet the one it was given.
        std::string block;
        // /proc shows an environment as its entries one after another, each closed by a zero byte,
        // so the expected block is built the same way.
        for (const std::string& e : c.environment) block.append(e).push_back('\0');
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (j82test::ReadTextFile("/proc/" + std::to_string(pid) + "/environ") != block &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));

        HANDLE opened = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
        EXPECT_EQ(opened != nullptr, c.opens);
        if (opened != nullptr) {
            EXPECT_EQ(WaitForSingleObject(opened, 0), WAIT_TIMEOUT);
            CloseHandle(opened);
        } else {
            // A process of another root looks the same as one that does not exist.
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        }
        // Started by posix_spawn, this is a direct child: it is killed whatever the outcome, and
        // waitpid then removes its zombie.
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // A variable that was unset before comes back as empty, which the cases above expect to count
    // as unset.
    setenv("J82_SYSROOT", previousRoot.c_str(), 1);
}

TEST_F(Processes, StartFailuresGiveTheWindowsErrors)
{
    struct Case {
        std::u16string line;
        const char16_t* folder;
        DWORD error;
    };
    // The helper in the last case can be found, so the missing working folder is what makes the
    // start fail.
    const Case cases[] = {
        {u"no-such-program-anywhere", nullptr, ERROR_FILE_NOT_FOUND},
        {u"C:\\Tools\\missing.exe", nullptr, ERROR_FILE_NOT_FOUND},
        {u"j82-process-helper exit 0", u"C:\\No\\Such\\Folder", ERROR_DIRECTORY},
    };
    for (const Case& c : cases) {
        std::u16string line = c.line;
        PROCESS_INFORMATION info{};
        STARTUPINFOW startup{};
        // Clears the error left by an earlier case, so the value read below comes from this call.
        SetLastError(0);
        EXPECT_FALSE(
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, c.folder, &startup, &info));
        EXPECT_EQ(GetLastError(), c.error) << platform::Narrow(c.line);
    }
}

}  // namespace
