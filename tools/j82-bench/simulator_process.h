#pragma once

// The simulated J82 in a process of its own, under every layer alike: this
// program started again with --simulator-process serves the scanner and
// installs it in the system root, then takes its feeder's commands over
// its standard input and answers on its standard output, a line each:
//
//   load N R   N test sheets into the feeder (R 1: all with the first
//              one's pages, whose images the engine makes once)  -> "ok"
//   make N R   the images of N such sheets made alone for the job the
//              engine holds                      -> "ok BYTES SECONDS"
//   quit       ends the process                  -> (none)
//
// Its first line is "ready STATUS", then its interface path and its
// device key's name, a line each.
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "tools/j82-bench/page_making.h"

namespace j82bench {

class SimulatorProcess {
public:
    SimulatorProcess() = default;
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // Starts this program as the simulator; false with the reason.
    bool Start(const char* program, std::string& error);
    const std::u16string& InterfacePath() const { return m_interfacePath; }
    const std::u16string& DriverKeyName() const { return m_driverKeyName; }
    pid_t Pid() const { return m_pid; }

    // Whether the sheets loaded and made from now on repeat the first one's
    // pages (their images made once) or each carry their own.
    void RepeatSheets(bool repeated) { m_repeated = repeated; }
    bool LoadSheets(std::size_t sheets, std::string& error);
    bool MakePages(std::size_t sheets, PageMaking& making, std::string& error);

private:
    bool Ask(const std::string& command, std::string& answer, std::string& error);
    bool ReadLine(std::string& line);

    bool m_repeated = false;
    pid_t m_pid = -1;
    int m_commands = -1;
    int m_answers = -1;
    std::string m_pending;
    std::u16string m_interfacePath;
    std::u16string m_driverKeyName;
};

// The simulator's side: serves until "quit" or the end of its input; the
// process's exit code.
int ServeSimulatorProcess();

}  // namespace j82bench
