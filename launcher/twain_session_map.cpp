/*
 * Keeps one locked map of session pointers by id, in which a null pointer marks an id that is
 * reserved but has no session yet. The map doesn't own the sessions: removing an entry leaves the
 * object to whoever created it.
 */
#include "launcher/twain_session_map.h"
#include "platform/base/mutex.h"

#include <map>

namespace {

// Guards the session map. WithSession runs its action with it held: an
// action must not call into the map again.
platform::Mutex& MapLock()
{
    static platform::Mutex lock;
    return lock;
}

std::map<TW_UINT32, CTWAINSession*>& Sessions() J82_REQUIRES(MapLock())
{
    static std::map<TW_UINT32, CTWAINSession*> sessions;
    return sessions;
}

}  // namespace

namespace TwainSessionMap {

TW_UINT32 ReserveId()
{
    platform::MutexLock hold(MapLock());
    // The map iterates in ascending key order, so the first key that differs from the counter
    // marks a gap: with 1, 2 and 4 taken, the loop stops at 4 and returns 3.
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
    platform::MutexLock hold(MapLock());
    Sessions()[id] = session;
}

bool Contains(TW_UINT32 id)
{
    platform::MutexLock hold(MapLock());
    const auto found = Sessions().find(id);
    return found != Sessions().end() && found->second != nullptr;
}

bool Remove(TW_UINT32 id)
{
    platform::MutexLock hold(MapLock());
    return Sessions().erase(id) != 0;
}

bool WithSession(TW_UINT32 id, const std::function<void(CTWAINSession&)>& action)
{
    platform::MutexLock hold(MapLock());
    const auto found = Sessions().find(id);
    if (found == Sessions().end() || found->second == nullptr) return false;
    action(*found->second);
    return true;
}

size_t Count()
{
    // Counts null reservations too, unlike Contains.
    platform::MutexLock hold(MapLock());
    return Sessions().size();
}

}  // namespace TwainSessionMap
