#include "platform/base/process_slots.h"
#include "platform/base/mutex.h"

#include <map>

namespace platform {

void* ProcessSlot(const std::string& key, void* (*create)())
{
    // Guards the slots; a slot's create runs with it held, so it must not ask for a slot.
    static platform::Mutex lock;
    static auto* slots J82_PT_GUARDED_BY(lock) = new std::map<std::string, void*>();
    platform::MutexLock guard(lock);
    auto it = slots->find(key);
    if (it == slots->end()) it = slots->emplace(key, create()).first;
    return it->second;
}

}  // namespace platform
