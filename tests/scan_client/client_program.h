#pragma once

// The real j82-scan program run as a child process in the test's system
// root: its standard output read line by line while it runs, its standard
// error read once it has ended.
#include <sys/types.h>

#include <string>
#include <vector>

namespace scanclienttest {

class ClientProgram {
public:
    // timeScale is the child's platform clock (J82_TIMESCALE); `variables`
    // ("NAME=value") are set in its environment over the test's, and a
    // bare "NAME" removes that variable from it.
    explicit ClientProgram(std::vector<std::string> args, double timeScale = 1.0,
                           const std::vector<std::string>& variables = {});
    // Another of the stack's programs, by its path, the same way.
    ClientProgram(const std::string& program, std::vector<std::string> args, double timeScale,
                  const std::vector<std::string>& variables = {});
    ~ClientProgram();
    ClientProgram(const ClientProgram&) = delete;
    ClientProgram& operator=(const ClientProgram&) = delete;

    // The next line of standard output without its line end; empty at the
    // end of the output or after waiting timeoutMs.
    std::string Line(int timeoutMs = 20000);
    void Signal(int signal);
    // True once the program has ended (it is still there to wait for).
    bool Ended() const;
    // The exit code once the program ended (within 60 s, else it is
    // killed); -1 when it did not exit normally.
    int Wait();
    // What is left of standard output up to its end (at most 60 s), and all
    // of standard error once the program ended.
    std::string RestOfOutput();
    std::string Errors() const;

private:
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_errorFile;
    std::string m_pending;
};

struct ClientRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program to its end.
ClientRun RunClient(std::vector<std::string> args, double timeScale = 1.0,
                    const std::vector<std::string>& variables = {});
// Another of the stack's programs run to its end.
ClientRun RunProgram(const std::string& program, std::vector<std::string> args,
                     const std::vector<std::string>& variables = {});

// Installs the HAL into the test's system root with the real
// j82-hal-install (the HAL service instance registered by the switch,
// "RegServer" or "Service", for the scanner of the device key "NNNN", or
// the first installed when it is empty); its exit code.
int InstallHal(const std::string& hostSwitch = "RegServer", int instance = 0, const std::string& deviceKey = "");

}  // namespace scanclienttest
