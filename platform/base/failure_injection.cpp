#include "platform/base/failure_injection.h"
#include "platform/base/mutex.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace platform {

namespace {

struct Injected {
    DWORD error;
    int remaining;  // negative: without end
};

// Guards the injected failures (Table); held only to set, clear or take one.
platform::Mutex& Lock()
{
    static auto* lock = new platform::Mutex();
    return *lock;
}

std::map<FailurePoint, Injected>& Table() J82_REQUIRES(Lock())
{
    static auto* table = new std::map<FailurePoint, Injected>();
    return *table;
}

// The points by name, for J82_INJECT_FAILURES.
struct NamedPoint {
    const char* name;
    FailurePoint point;
};
constexpr NamedPoint kNamedPoints[] = {
    {"OpenThreadToken", FailurePoint::OpenThreadToken},
    {"OpenProcessToken", FailurePoint::OpenProcessToken},
    {"ImpersonateSelf", FailurePoint::ImpersonateSelf},
    {"LookupPrivilegeValue", FailurePoint::LookupPrivilegeValue},
    {"AdjustTokenPrivileges", FailurePoint::AdjustTokenPrivileges},
    {"OpenProcess", FailurePoint::OpenProcess},
    {"TerminateProcess", FailurePoint::TerminateProcess},
    {"OpenSCManager", FailurePoint::OpenSCManager},
    {"OpenService", FailurePoint::OpenService},
    {"GetNamedSecurityInfo", FailurePoint::GetNamedSecurityInfo},
    {"SetNamedSecurityInfo", FailurePoint::SetNamedSecurityInfo},
    {"CoInitializeEx", FailurePoint::CoInitializeEx},
    {"MsgWaitForMultipleObjects", FailurePoint::MsgWaitForMultipleObjects},
    {"GlobalAlloc", FailurePoint::GlobalAlloc},
    {"GlobalLock", FailurePoint::GlobalLock},
};

// A process that a test starts (a service, a local server) takes its
// failures from J82_INJECT_FAILURES as the process starts: "Point=error"
// entries separated by commas, the error in C notation (0x8007000E), each
// point failing every call. Entries that do not parse are ignored.
bool LoadFromEnvironment()
{
    const char* text = std::getenv("J82_INJECT_FAILURES");
    if (text == nullptr) return false;
    const std::string all(text);
    platform::MutexLock lock(Lock());
    for (size_t start = 0; start < all.size();) {
        size_t end = all.find(',', start);
        if (end == std::string::npos) end = all.size();
        const std::string entry = all.substr(start, end - start);
        start = end + 1;
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        const std::string name = entry.substr(0, equals);
        const std::string number = entry.substr(equals + 1);
        char* parsedEnd = nullptr;
        const unsigned long error = std::strtoul(number.c_str(), &parsedEnd, 0);
        if (number.empty() || parsedEnd == nullptr || *parsedEnd != '\0' || error > 0xFFFFFFFFul) continue;
        for (const NamedPoint& named : kNamedPoints) {
            if (name == named.name) Table()[named.point] = Injected{static_cast<DWORD>(error), -1};
        }
    }
    return true;
}

// Read once, as the platform library is loaded.
[[maybe_unused]] const bool g_loadedFromEnvironment = LoadFromEnvironment();

}  // namespace

void InjectFailure(FailurePoint point, DWORD error, int times)
{
    platform::MutexLock lock(Lock());
    if (times == 0) {
        Table().erase(point);
        return;
    }
    Table()[point] = Injected{error, times};
}

void ClearInjectedFailures()
{
    platform::MutexLock lock(Lock());
    Table().clear();
}

bool TakeInjectedFailure(FailurePoint point, DWORD& error)
{
    platform::MutexLock lock(Lock());
    auto it = Table().find(point);
    if (it == Table().end()) return false;
    error = it->second.error;
    if (it->second.remaining > 0 && --it->second.remaining == 0) Table().erase(it);
    return true;
}

}  // namespace platform
