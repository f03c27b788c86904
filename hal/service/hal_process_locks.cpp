#include "hal/service/hal_process_locks.h"

namespace hal_locks {
namespace {

struct InUseMark {
    std::mutex lock;
    bool set = false;
    DWORD processId = 0;
};

InUseMark& Mark()
{
    static InUseMark mark;
    return mark;
}

}  // namespace

std::recursive_mutex& OpenLock()
{
    static std::recursive_mutex lock;
    return lock;
}

bool IsInUse()
{
    InUseMark& mark = Mark();
    std::lock_guard<std::mutex> guard(mark.lock);
    return mark.set;
}

void MarkInUse(DWORD dwProcessId)
{
    InUseMark& mark = Mark();
    std::lock_guard<std::mutex> guard(mark.lock);
    mark.set = true;
    mark.processId = dwProcessId;
}

void ClearInUseMarkOf(DWORD dwProcessId)
{
    InUseMark& mark = Mark();
    std::lock_guard<std::mutex> guard(mark.lock);
    if (mark.set && mark.processId == dwProcessId) {
        mark.set = false;
        mark.processId = 0;
    }
}

}  // namespace hal_locks
