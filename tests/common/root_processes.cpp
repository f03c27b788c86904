#include "tests/common/root_processes.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace j82test {

namespace {

// A file of /proc read whole; empty when the process is gone (it may end
// between the look-up and the read, and the read then fails).
std::string ReadProcFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::string text;
    char buffer[4096];
    while (file) {
        try {
            file.read(buffer, sizeof buffer);
        } catch (...) {
            return {};
        }
        text.append(buffer, static_cast<size_t>(file.gcount()));
    }
    return file.bad() ? std::string() : text;
}

}  // namespace

std::vector<int> ProcessesOf(const std::string& program)
{
    const char* root = std::getenv("J82_SYSROOT");
    const std::string rootEntry = std::string("J82_SYSROOT=") + (root != nullptr ? root : "");
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string line = ReadProcFile(entry.path() / "cmdline");
        if (line.find(program) == std::string::npos) continue;
        const std::string variables = ReadProcFile(entry.path() / "environ");
        bool inRoot = false;
        for (std::size_t at = 0; at < variables.size();) {
            const std::size_t end = variables.find('\0', at);
            const std::string variable = variables.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (variable == rootEntry) inRoot = true;
            if (end == std::string::npos) break;
            at = end + 1;
        }
        if (inRoot) found.push_back(std::stoi(name));
    }
    return found;
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace j82test
