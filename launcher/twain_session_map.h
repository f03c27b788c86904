#pragma once

// The process-wide map of TWAIN sessions by session id, shared by every
// adapter object of the process (the launcher may run two on two apartment
// threads), and so locked.
#include <functional>

#include "launcher/twain_session.h"

namespace TwainSessionMap {
// Takes the smallest id from 1 upwards that is not in the map, held with no
// session until Insert enters one (two threads never get the same id).
TW_UINT32 ReserveId();
void Insert(TW_UINT32 id, CTWAINSession* session);
// True when a session is entered under id.
bool Contains(TW_UINT32 id);
// Removes the session; false when it was not in the map.
bool Remove(TW_UINT32 id);
// Runs action with the session of id while the map is locked; false when
// there is none (or the id is only reserved).
bool WithSession(TW_UINT32 id, const std::function<void(CTWAINSession&)>& action);
// Ids taken, reserved or entered.
size_t Count();
}  // namespace TwainSessionMap
