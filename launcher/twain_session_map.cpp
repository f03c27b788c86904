#include "launcher/twain_session_map.h"

#include <map>
#include <mutex>

namespace {

std::mutex& MapLock()
{
    static std::mutex lock;
    return lock;
}

std::map<TW_UINT32, CTWAINSession*>& Sessions()
{
    static std::map<TW_UINT32, CTWAINSession*> sessions;
    return sessions;
}

}  // namespace

namespace TwainSessionMap {

TW_UINT32 ReserveId()
{
    std::lock_guard<std::mutex> hold(MapLock());
    TW_UINT32 id = 1;
    for (const auto& entry : Sessions()) {
        if (entry.first != id) break;
        ++id;
    }
    Sessions()[id] = nullptr;
    return id;
}

void Insert(TW_UINT32 id, CTWAINSession* session)
{
    std::lock_guard<std::mutex> hold(MapLock());
    Sessions()[id] = session;
}

bool Contains(TW_UINT32 id)
{
    std::lock_guard<std::mutex> hold(MapLock());
    const auto found = Sessions().find(id);
    return found != Sessions().end() && found->second != nullptr;
}

bool Remove(TW_UINT32 id)
{
    std::lock_guard<std::mutex> hold(MapLock());
    return Sessions().erase(id) != 0;
}

bool WithSession(TW_UINT32 id, const std::function<void(CTWAINSession&)>& action)
{
    std::lock_guard<std::mutex> hold(MapLock());
    const auto found = Sessions().find(id);
    if (found == Sessions().end() || found->second == nullptr) return false;
    action(*found->second);
    return true;
}

size_t Count()
{
    std::lock_guard<std::mutex> hold(MapLock());
    return Sessions().size();
}

}  // namespace TwainSessionMap
