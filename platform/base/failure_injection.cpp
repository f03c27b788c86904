#include "platform/base/failure_injection.h"

#include <map>
#include <mutex>

namespace platform {

namespace {

struct Injected {
    DWORD error;
    int remaining;  // negative: without end
};

std::mutex& Lock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

std::map<FailurePoint, Injected>& Table()
{
    static auto* table = new std::map<FailurePoint, Injected>();
    return *table;
}

}  // namespace

void InjectFailure(FailurePoint point, DWORD error, int times)
{
    std::lock_guard<std::mutex> lock(Lock());
    if (times == 0) {
        Table().erase(point);
        return;
    }
    Table()[point] = Injected{error, times};
}

void ClearInjectedFailures()
{
    std::lock_guard<std::mutex> lock(Lock());
    Table().clear();
}

bool TakeInjectedFailure(FailurePoint point, DWORD& error)
{
    std::lock_guard<std::mutex> lock(Lock());
    auto it = Table().find(point);
    if (it == Table().end()) return false;
    error = it->second.error;
    if (it->second.remaining > 0 && --it->second.remaining == 0) Table().erase(it);
    return true;
}

}  // namespace platform
