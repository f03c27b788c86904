#include "platform/sync/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace platform::sync {

namespace {

// The fields of /proc/<pid>/stat after the command name in parentheses,
// which may itself hold blanks and parentheses.
bool ReadStat(std::uint32_t pid, char& state, std::uint64_t& startTime)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!in || !std::getline(in, text)) return false;
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return false;
    std::istringstream fields(text.substr(close + 1));
    std::string field;
    // Field 3 is the state, field 22 the start time.
    for (int index = 3; index <= 22 && fields >> field; ++index) {
        if (index == 3) state = field.empty() ? '?' : field[0];
        if (index == 22) {
            startTime = std::strtoull(field.c_str(), nullptr, 10);
            return true;
        }
    }
    return false;
}

}  // namespace

ProcessIdentity CurrentProcessIdentity()
{
    static const ProcessIdentity self = [] {
        ProcessIdentity identity;
        identity.pid = static_cast<std::uint32_t>(getpid());
        identity.startTime = StartTimeOf(identity.pid).value_or(0);
        return identity;
    }();
    return self;
}

std::optional<std::uint64_t> StartTimeOf(std::uint32_t pid)
{
    if (pid == 0) return std::nullopt;
    char state = '?';
    std::uint64_t startTime = 0;
    if (ReadStat(pid, state, startTime)) {
        if (state == 'Z' || state == 'X' || state == 'x') return std::nullopt;
        return startTime;
    }
    // Without a readable /proc entry: whether the id is in use at all.
    if (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM) return 0;
    return std::nullopt;
}

bool IsRunning(const ProcessIdentity& process)
{
    const auto startTime = StartTimeOf(process.pid);
    if (!startTime) return false;
    return *startTime == 0 || process.startTime == 0 || *startTime == process.startTime;
}

}  // namespace platform::sync
