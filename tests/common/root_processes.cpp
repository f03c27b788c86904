#include "tests/common/root_processes.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace j82test {

namespace {

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream file(path);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool HasVariable(const std::string& environment, const std::string& entry)
{
    for (std::size_t at = 0; at < environment.size();) {
        const std::size_t end = environment.find('\0', at);
        if (environment.compare(at, end == std::string::npos ? std::string::npos : end - at, entry) == 0) return true;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return false;
}

}  // namespace

std::vector<int> ProcessesOfThisRoot(const std::string& program)
{
    const char* root = std::getenv("J82_SYSROOT");
    const std::string rootEntry = std::string("J82_SYSROOT=") + (root != nullptr ? root : "");
    std::vector<int> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (ReadWhole(entry.path() / "cmdline").find(program) == std::string::npos) continue;
        if (HasVariable(ReadWhole(entry.path() / "environ"), rootEntry)) found.push_back(std::stoi(name));
    }
    return found;
}

bool WaitUntil(const std::function<bool()>& done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace j82test
