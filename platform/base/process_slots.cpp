#include "platform/base/process_slots.h"

#include <map>
#include <mutex>

namespace platform {

void* ProcessSlot(const std::string& key, void* (*create)())
{
    static std::mutex lock;
    static auto* slots = new std::map<std::string, void*>();
    std::lock_guard<std::mutex> guard(lock);
    auto it = slots->find(key);
    if (it == slots->end()) it = slots->emplace(key, create()).first;
    return it->second;
}

}  // namespace platform
