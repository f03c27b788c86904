/*
 * Finds processes by scanning /proc and offers a polling wait for conditions such as their start
 * or end. A process must pass three tests, cheapest first: a numeric name, the program in its
 * command line, and membership of this system root.
 */
#include "tests/common/root_processes.h"

#include <chrono>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/files/foreign_process.h"

namespace j82test {

namespace {

// A file of /proc; empty when the process ended meanwhile (reading a gone
// process's file fails, and the stream library throws for that).
std::string ReadWhole(const std::filesystem::path& path)
{
    try {
        std::ifstream file(path);
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return {};
    }
}

}  // namespace

std::vector<int> ProcessesOfThisRoot(const std::string& program)
{
    std::vector<int> found;
    std::error_code error;
    // With the error code, a /proc that cannot be opened yields an empty result instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Skips entries such as "self", which std::stoi below would reject.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (ReadWhole(entry.path() / "cmdline").find(program) == std::string::npos) continue;
        const int pid = std::stoi(name);
        if (platform::files::BelongsToSystemRoot(pid)) found.push_back(pid);
    }
    return found;
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        // Asks once more at the deadline, so a condition met during the last sleep still counts.
        // Even with ms at 0, done() is called.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace j82test
