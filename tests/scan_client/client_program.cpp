/*
 * Runs a program as a child process, with its standard output on a pipe and its standard error in
 * a file, and returns both with its exit code. The ClientProgram constructor starts the child;
 * Line and RestOfOutput then read the pipe and share m_pending, the bytes read but not yet handed
 * out. Wait collects the child and sets m_pid to -1, the state in which the other methods treat it
 * as gone. RunClient and RunProgram do all of this in one call, while InstallHal runs its command
 * through the shell.
 */
#include "tests/scan_client/client_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/base/system_root.h"
#include "tests/common/program_folder.h"

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace scanclienttest {

namespace {

// Copies the test's environment, taking out the two variables that are set anew below so that
// neither appears twice. An ASAN_OPTIONS of "a=1" becomes "a=1:detect_leaks=0".
std::vector<std::string> ChildEnvironment(double timeScale)
{
    std::vector<std::string> variables;
    std::string sanitizerOptions;
    for (char** v = environ; *v != nullptr; ++v) {
        if (std::strncmp(*v, "ASAN_OPTIONS=", 13) == 0) sanitizerOptions = *v + 13;
        else if (std::strncmp(*v, "J82_TIMESCALE=", 14) != 0) variables.emplace_back(*v);
    }
    variables.push_back("J82_TIMESCALE=" + std::to_string(timeScale));
    // The leak checker's tracer now and then crashes at the client's exit
    // (a fault inside the checker, which then fails the client): the
    // driver's leaks are checked in the test processes, which load it too.
    if (!sanitizerOptions.empty()) sanitizerOptions += ":";
    // Put last, because a later option overrides an earlier one of the same name.
    variables.push_back("ASAN_OPTIONS=" + sanitizerOptions + "detect_leaks=0");
    return variables;
}

// The counter gives each child of this process its own file, even when several run at once in one
// system root.
std::string NextErrorFile()
{
    static std::atomic<int> number{0};
    return platform::SystemRoot() + "/j82-scan-stderr-" + std::to_string(++number) + ".txt";
}

}  // namespace

ClientProgram::ClientProgram(std::vector<std::string> args, double timeScale, const std::vector<std::string>& variables)
    : ClientProgram(J82_SCAN_PROGRAM, std::move(args), timeScale, variables)
{
}

ClientProgram::ClientProgram(const std::string& program, std::vector<std::string> args, double timeScale,
                             const std::vector<std::string>& variables)
    : m_errorFile(NextErrorFile())
{
    int fds[2];
    // Close-on-exec keeps other children from inheriting the write end, which would hold the pipe
    // open after this child ends. The copy that dup2 makes as standard output does not carry the
    // flag. If the pipe fails, m_pid stays -1 and Wait returns -1.
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // By convention argv[0] is the program. It must go in before the pointers below are taken,
    // since inserting moves the strings.
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = ChildEnvironment(timeScale);
    // "NAME=value" replaces the variable and a bare "NAME" only removes it. The comparison
    // includes the equals sign, so "J82" would not remove "J82_SYSROOT". As this comes after
    // ChildEnvironment, it can also replace the values set there.
    for (const std::string& variable : variables) {
        const size_t equals = variable.find('=');
        const std::string name = (equals == std::string::npos ? variable : variable.substr(0, equals)) + "=";
        std::erase_if(environment, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (equals != std::string::npos) environment.push_back(variable);
    }
    // The pointers are taken only once the environment is complete, because adding a string could
    // move the others.
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The pid is unspecified after a failed spawn, so it is reset to keep the other methods from
    // signalling or awaiting a stranger.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // With the parent's write end closed above, the pipe reports its end once the child's side is
    // closed; otherwise the readers would run into their timeouts.
    m_out = fds[0];
}

// A child that was never waited for is killed and collected, so none is left running or as a
// zombie. After Wait m_pid is -1, and a pid reused by the system is not touched.
ClientProgram::~ClientProgram()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) ::close(m_out);
}

// Serves a line from m_pending if one is complete and otherwise reads more. On a timeout an
// unfinished line stays in m_pending for the next call.
std::string ClientProgram::Line(int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        // Computed anew each round, so output that trickles in cannot extend the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_out, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return std::string();
        char buffer[256];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        // At the end of the pipe, or on a read error, a last line without a line end is handed out
        // once.
        if (n <= 0) {
            std::string last;
            last.swap(m_pending);
            return last;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

void ClientProgram::Signal(int signal)
{
    if (m_pid > 0) ::kill(m_pid, signal);
}

bool ClientProgram::Ended() const
{
    if (m_pid <= 0) return true;
    siginfo_t info{};
    // WNOWAIT leaves the child to be collected by Wait. With WNOHANG the call also returns 0 when
    // nothing has ended, so only the pid in the zeroed info tells the two apart.
    return ::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == m_pid;
}

// Polls every 5 ms, as waitpid has no timeout. The result can be had once: a second call finds
// m_pid at -1 and returns -1.
int ClientProgram::Wait()
{
    if (m_pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    pid_t done = 0;
    while ((done = ::waitpid(m_pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (done == 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return -1;
    }
    m_pid = -1;
    // A child ended by a signal gives -1, so a crash cannot pass for an exit code.
    return done == -1 || !WIFEXITED(status) ? -1 : WEXITSTATUS(status);
}

std::string ClientProgram::RestOfOutput()
{
    std::string text;
    // Line reads up to 256 bytes at a time and may have taken some beyond its line; they come
    // first here.
    text.swap(m_pending);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{m_out, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return text;
        char buffer[256];
        const ssize_t n = ::read(m_out, buffer, sizeof buffer);
        if (n <= 0) return text;
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string ClientProgram::Errors() const { return j82test::ReadTextFile(m_errorFile); }

ClientRun RunClient(std::vector<std::string> args, double timeScale, const std::vector<std::string>& variables)
{
    ClientProgram program(std::move(args), timeScale, variables);
    ClientRun run;
    // The output is read before the wait, so that a full pipe cannot stall
    // the program.
    run.out = program.RestOfOutput();
    run.exitCode = program.Wait();
    // Read after Wait, when the child has written all it will write.
    run.err = program.Errors();
    return run;
}

ClientRun RunProgram(const std::string& program, std::vector<std::string> args,
                     const std::vector<std::string>& variables)
{
    ClientProgram running(program, std::move(args), 1.0, variables);
    ClientRun run;
    run.out = running.RestOfOutput();
    run.exitCode = running.Wait();
    run.err = running.Errors();
    return run;
}

// Runs in the test's own environment, without the changes ChildEnvironment makes. The arguments go
// to the shell as they stand, so each must be a single plain word.
int InstallHal(const std::string& hostSwitch, int instance, const std::string& deviceKey)
{
    std::string command =
        std::string(J82_HAL_INSTALL_PROGRAM) + " --switch " + hostSwitch + " --instance " + std::to_string(instance);
    if (!deviceKey.empty()) command += " --device-key " + deviceKey;
    // Only standard output is dropped; error messages still reach the test's log.
    command += " >/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace scanclienttest
