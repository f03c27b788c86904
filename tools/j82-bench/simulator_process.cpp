/*
 * Holds both ends of a line protocol between the benchmark and a simulated scanner in a child
 * process. The parent's end spawns the child with two pipes as its standard input and output, and
 * Start must read the three opening lines before a command is sent. From then on each command is
 * one line out and one line back, so answers match commands only by their order. The child's end
 * loops over those lines against a single installed device until "quit" or the end of its input.
 */
#include "tools/j82-bench/simulator_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include "platform/base/clock.h"
#include "platform/base/wide_string.h"
#include "sim/engine/command_log.h"
#include "sim/engine/feeder_control.h"
#include "sim/installed_device.h"

extern char** environ;

namespace j82bench {

namespace {

// A pipe may take only part of the text, so this goes on from where the last write stopped and
// retries after a signal.
bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// The order matters: "quit" and the closed pipe both end the child's loop, and only then does
// waitpid block for its exit. Waiting first would hang, as the child would still be reading.
SimulatorProcess::~SimulatorProcess()
{
    if (m_commands >= 0) {
        WriteAll(m_commands, "quit\n");
        close(m_commands);
    }
    if (m_answers >= 0) close(m_answers);
    if (m_pid > 0) {
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

bool SimulatorProcess::Start(const char* program, std::string& error)
{
    int commands[2];
    int answers[2];
    // Close-on-exec keeps these descriptors out of the child except for the copies dup2 makes as
    // its input and output. Otherwise the child would hold the writing end of its own input and
    // never see it end.
    if (pipe2(commands, O_CLOEXEC) != 0 || pipe2(answers, O_CLOEXEC) != 0) {
        error = std::string("cannot make the simulator's pipes: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, commands[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answers[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(program), const_cast<char*>("--simulator-process"), nullptr};
    const int spawned = posix_spawn(&m_pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. If it kept answers[1], a read would never report the
    // end of the answers after the child died.
    close(commands[0]);
    close(answers[1]);
    // Stored before the spawn is checked, so the destructor closes both pipes after a failed start
    // too.
    m_commands = commands[1];
    m_answers = answers[0];
    if (spawned != 0) {
        // The pid is not meaningful after a failed spawn, and -1 keeps the destructor from waiting
        // on it. The reason is in the returned value, not in errno.
        m_pid = -1;
        error = std::string("cannot start the simulator: ") + std::strerror(spawned);
        return false;
    }
    std::string ready;
    std::string path;
    std::string key;
    if (!ReadLine(ready) || ready.rfind("ready ", 0) != 0) {
        error = "the simulator did not start";
        return false;
    }
    if (ready != "ready 0") {
        error = "the simulator cannot serve and install the scanner (" + ready.substr(6) + ")";
        return false;
    }
    if (!ReadLine(path) || !ReadLine(key)) {
        error = "the simulator did not name its scanner";
        return false;
    }
    m_interfacePath = platform::Utf8ToUtf16(path);
    m_driverKeyName = platform::Utf8ToUtf16(key);
    return true;
}

// Takes one line out of m_pending, reading more only when it holds no line end. One read may bring
// "ready 0", the path and the key together; what follows the first line end stays for the next
// calls. An unfinished line at the end of the pipe is not delivered.
bool SimulatorProcess::ReadLine(std::string& line)
{
    for (;;) {
        const std::size_t end = m_pending.find('\n');
        if (end != std::string::npos) {
            line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return true;
        }
        char buffer[256];
        const ssize_t n = read(m_answers, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

bool SimulatorProcess::Ask(const std::string& command, std::string& answer, std::string& error)
{
    if (!WriteAll(m_commands, command + "\n") || !ReadLine(answer)) {
        error = "the simulator's process ended";
        return false;
    }
    // An answer that does not begin with "ok" is passed on whole as the reason, which carries the
    // child's own "error ..." text.
    if (answer.rfind("ok", 0) != 0) {
        error = "the simulator: " + answer;
        return false;
    }
    return true;
}

bool SimulatorProcess::LoadSheets(std::size_t sheets, std::string& error)
{
    std::string answer;
    return Ask("load " + std::to_string(sheets) + (m_repeated ? " 1" : " 0"), answer, error);
}

bool SimulatorProcess::MakePages(std::size_t sheets, PageMaking& making, std::string& error)
{
    std::string answer;
    if (!Ask("make " + std::to_string(sheets) + (m_repeated ? " 1" : " 0"), answer, error)) return false;
    // Drops the "ok", so " 4096 0.5" is read as 4096 bytes and 0.5 seconds. A missing or malformed
    // number fails the stream, which is checked once after both.
    std::istringstream fields(answer.substr(2));
    fields >> making.bytes >> making.seconds;
    if (!fields) {
        error = "the simulator's answer is garbled: " + answer;
        return false;
    }
    return true;
}

int ServeSimulatorProcess()
{
    // Full speed, as the driver's side runs, and a bounded command log.
    platform::SetTimeScale(1.0);
    sim::CommandLog::Instance().SetLimit(1000);
    // Writing to a parent that has closed its end then fails instead of killing the process, so
    // the loop can reach the end of its input and the device is destroyed in the normal way.
    signal(SIGPIPE, SIG_IGN);
    sim::InstalledDevice device("bench0");
    std::printf("ready %u\n", static_cast<unsigned>(device.Status()));
    if (device.Status() != 0) return 1;
    std::printf("%s\n%s\n", platform::Utf16ToUtf8(device.InterfacePath()).c_str(),
                platform::Utf16ToUtf8(device.Tree().driverKeyName).c_str());
    // Standard output is a pipe here and so fully buffered. Without the flush the parent would
    // wait in ReadLine for lines still held in this process.
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        // Numbers that are absent or unreadable count as zero, so "quit" needs none.
        std::size_t sheets = 0;
        int repeated = 0;
        words >> command >> sheets >> repeated;
        if (command == "quit") break;
        if (command == "load") {
            sim::FeederControl feeder(device.Engine());
            if (repeated != 0) {
                feeder.LoadRepeatedTestSheets(sheets);
            } else {
                feeder.LoadTestSheets(sheets);
            }
            std::printf("ok\n");
        } else if (command == "make") {
            PageMaking making;
            std::string error;
            if (MakePages(device.Engine(), sheets, repeated != 0, making, error)) {
                std::printf("ok %llu %.9f\n", static_cast<unsigned long long>(making.bytes), making.seconds);
            } else {
                std::printf("error %s\n", error.c_str());
            }
        } else {
            std::printf("error unknown command '%s'\n", command.c_str());
        }
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace j82bench
