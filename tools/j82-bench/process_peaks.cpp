/*
 * Gathers peak memory and processor time from /proc into one map that lives as long as the
 * program, then prints it as a table. Each pass reads this program, the simulator when its pid is
 * positive, and the services whose environment holds the same J82_SYSROOT entry. A new reading
 * replaces the earlier one for that process, while a process without a peak figure is skipped, so
 * the table still shows processes that ended before printing. The map has no lock, so passes must
 * not overlap.
 */
#include "tools/j82-bench/process_peaks.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

namespace j82bench {
namespace {

// A file that cannot be opened gives an empty string, which the callers treat as a process that is
// gone.
std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Peak resident kilobytes; negative when the process is gone.
long PeakKilobytes(const std::string& process)
{
    std::istringstream status(FileText("/proc/" + process + "/status"));
    for (std::string line; std::getline(status, line);) {
        // The label is six characters long, and strtol skips the blanks after it and stops at the
        // unit: "VmHWM:  2048 kB" gives 2048.
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

double ProcessorSeconds(const std::string& process)
{
    // The fields after the command's closing parenthesis: utime and stime
    // are the 12th and 13th of them.
    const std::string stat = FileText("/proc/" + process + "/stat");
    // The command's name may itself hold spaces and parentheses, so the last ')' is the one that
    // ends it.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i)
        if (i >= 12) ticks += std::strtoull(field.c_str(), nullptr, 10);
    // Ticks become seconds: 250 ticks at 100 a second are 2.5.
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Noted {
    std::string what;
    long peak = 0;
    double seconds = 0;
};

// By process id ("self" for this one); a process seen again replaces its line.
std::map<std::string, Noted>& NotedProcesses()
{
    static std::map<std::string, Noted> noted;
    return noted;
}

void Note(const std::string& what, const std::string& process)
{
    const long peak = PeakKilobytes(process);
    // Leaves the entry from an earlier pass standing when the process has ended since.
    if (peak < 0) return;
    NotedProcesses()[process] = Noted{what, peak, ProcessorSeconds(process)};
}

// Whether the process is a J82HQ of the same system root as this one.
bool IsOurService(const std::string& process, const std::string& rootEntry)
{
    if (FileText("/proc/" + process + "/cmdline").find("J82HQ") == std::string::npos) return false;
    const std::string environment = FileText("/proc/" + process + "/environ");
    std::istringstream entries(environment);
    for (std::string entry; std::getline(entries, entry, '\0');)
        if (entry == rootEntry) return true;
    return false;
}

}  // namespace

void NoteProcessPeaks(pid_t simulator)
{
    Note("j82-bench", "self");
    if (simulator > 0) Note("simulator process", std::to_string(simulator));
    const char* root = std::getenv("J82_SYSROOT");
    DIR* processes = opendir("/proc");
    if (root == nullptr || processes == nullptr) {
        if (processes != nullptr) closedir(processes);
        return;
    }
    // Whole entries are compared, so a root /a does not match /a2.
    const std::string rootEntry = std::string("J82_SYSROOT=") + root;
    while (const dirent* entry = readdir(processes)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (IsOurService(name, rootEntry)) Note("J82HQ (process " + name + ")", name);
    }
    closedir(processes);
}

void PrintProcessPeaks(pid_t simulator)
{
    NoteProcessPeaks(simulator);
    std::printf("\nprocesses (peak memory, and processor time when last seen):\n");
    std::printf("  %-44s %10s %12s\n", "", "peak MiB", "CPU seconds");
    for (const auto& [process, noted] : NotedProcesses())
        std::printf("  %-44s %10.1f %12.2f\n", noted.what.c_str(), static_cast<double>(noted.peak) / 1024.0,
                    noted.seconds);
}

}  // namespace j82bench
