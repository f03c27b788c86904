// The j82-sim program serving a simulated device to this process, and its
// command line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "platform/devices/device_tree.h"
#include "tests/common/sim/sim_fixture.h"

// POSIX has programs declare this themselves. It is handed to posix_spawn so that the child runs
// with this process's environment.
extern char** environ;

namespace simtest {
namespace {

// The program running with its standard output in a pipe.
class Program {
public:
    // Starts the program with the given arguments. A failed start leaves m_pid at -1, which Wait
    // reports as -1 and the destructor skips.
    explicit Program(std::vector<std::string> args)
    {
        int fds[2];
        // Both ends close on exec, so the child keeps no stray copy of the pipe. The copy that
        // adddup2 makes on standard output does not have the flag and stays open.
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        args.insert(args.begin(), J82_SIM_PROGRAM);
        std::vector<char*> argv;
        // argv points into the strings of args, so args must not change from here until the spawn
        // is done; the program name is therefore inserted first.
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, J82_SIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // The parent's write end is closed by now. Were it open, All would never see the end of
        // the output.
        m_out = fds[0];
    }
    // Kills a child that no test has waited for and then reaps it, so a failed assertion leaves no
    // process behind.
    ~Program()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
        if (m_out >= 0) ::close(m_out);
    }

    // Output up to the first line end (or the end), waiting at most 10 s.
    std::string Line()
    {
        std::string line;
        char c;
        pollfd p{m_out, POLLIN, 0};
        // Reads one byte at a time so that nothing after the line end is consumed; the next call
        // starts at the next line, as the install test needs.
        while (::poll(&p, 1, 10000) > 0 && ::read(m_out, &c, 1) == 1) {
            if (c == '\n') break;
            line += c;
        }
        return line;
    }
    // Reads until the child has closed its output, with no time limit, so it suits only a run that
    // ends by itself, such as --help.
    std::string All()
    {
        std::string text;
        char buf[256];
        ssize_t n;
        while ((n = ::read(m_out, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
        return text;
    }
    // Call it before Wait, while m_pid still names the child.
    void Signal(int sig) { ::kill(m_pid, sig); }
    // The exit code, or -1 when it did not exit normally.
    int Wait()
    {
        int status = 0;
        const pid_t pid = m_pid;
        // Cleared before waiting, so a second Wait returns -1 and the destructor cannot signal a
        // process number that is no longer the child's.
        m_pid = -1;
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_out = -1;
};

TEST(SimProgram, ServesOneDeviceToAnotherProcessUntilTerminated)
{
    Program program({"--name", "scanner7"});
    const std::string endpoint = platform::SystemRoot() + "/devices/scanner7.sock";
    // Reading this line also synchronises the test: the program announces the endpoint before the
    // client tries to connect.
    ASSERT_EQ(program.Line(), "serving scanner7 at " + endpoint);

    std::unique_ptr<DeviceEndpointClient> client;
    ASSERT_EQ(DeviceEndpointClient::Connect(endpoint, client), 0u);
    const Transaction inquiry = SecondGeneration(*client, InquiryNew(5), 5);
    ASSERT_TRUE(inquiry.data);
    ASSERT_EQ(inquiry.data->data.size(), 5u);
    EXPECT_EQ(inquiry.data->data[4], 168);  // the announced length's low byte
    EXPECT_EQ(inquiry.StatusByte(), 0);

    program.Signal(SIGTERM);
    // An exit code of 0 shows that the program handled SIGTERM. Had the signal killed it, Wait
    // would return -1.
    EXPECT_EQ(program.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(endpoint));
    // The client outlives the program and sees the lost connection as 1167, device not connected.
    EXPECT_EQ(client->BulkIn(1, kQuickMs).error, 1167u);
}

TEST(SimProgram, ExplainsItselfAndRefusesBadArguments)
{
    Program help({"--help"});
    EXPECT_NE(help.All().find("Usage: j82-sim [--name NAME]"), std::string::npos);
    EXPECT_EQ(help.Wait(), 0);

    Program badName({"--name", "../elsewhere"});
    // Code 2 marks arguments that are refused. Code 1, in the tests below, marks a valid command
    // that could not be carried out.
    EXPECT_EQ(badName.Wait(), 2);
    Program unknown({"--verbose"});
    EXPECT_EQ(unknown.Wait(), 2);
}

TEST(SimProgram, InstallsAndUninstallsASimulatedDevice)
{
    Program install({"install", "--name", "scanner3", "--serial", "ABC123"});
    // The serial appears in lower case in the interface path, though it was given in upper case.
    const std::string path = "\\\\?\\usb#vid_4a82&pid_0082#abc123#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
    EXPECT_EQ(install.Line(), "installed scanner3 as " + path);
    EXPECT_EQ(install.Line(),
              "device key HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\"
              "{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000");
    EXPECT_EQ(install.Wait(), 0);
    const auto entry = platform::devices::FindDeviceInterface(platform::Utf8ToUtf16(path));
    ASSERT_TRUE(entry);
    EXPECT_TRUE(entry->present);
    // The endpoint follows from the name and the path from the serial, so uninstalling needs the
    // serial alone.
    EXPECT_EQ(entry->endpoint, platform::SystemRoot() + "/devices/scanner3.sock");

    Program uninstall({"uninstall", "--serial", "ABC123"});
    EXPECT_EQ(uninstall.Line(), "uninstalled USB\\VID_4A82&PID_0082\\ABC123");
    EXPECT_EQ(uninstall.Wait(), 0);
    EXPECT_FALSE(platform::devices::FindDeviceInterface(platform::Utf8ToUtf16(path)));
    Program again({"uninstall", "--serial", "ABC123"});
    // The device is already gone, so repeating the command fails.
    EXPECT_EQ(again.Wait(), 1);
    Program badCommand({"plug"});
    EXPECT_EQ(badCommand.Wait(), 2);
}

TEST(SimProgram, DoesNotTakeAnEndpointThatIsServed)
{
    ServedDevice served("scanner0");
    Program second({"--name", "scanner0"});
    EXPECT_EQ(second.Wait(), 1);
    // The first server must still answer: the refused program has neither removed nor replaced its
    // socket.
    EXPECT_EQ(SecondGeneration(*served.Connect(), InquiryNew(5), 5).StatusByte(), 0);
}

}  // namespace
}  // namespace simtest
