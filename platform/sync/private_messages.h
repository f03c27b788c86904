#pragma once

// Internal: thread messages the platform posts to itself. The COM stand-in
// delivers calls into a single-threaded apartment as such a message, and
// the receiving thread's own DispatchMessageW runs it.
#include "platform/base/win_types.h"
#include "platform/sync/messages.h"

namespace platform::sync {

// A call into the apartment of the receiving thread. lParam is a ticket of
// the handler; a ticket it does not know is ignored.
constexpr UINT kApartmentCallMessage = 0xC7A1;

using PrivateMessageHandler = void (*)(const MSG& msg);

// The handler DispatchMessageW hands kApartmentCallMessage to.
void SetApartmentCallHandler(PrivateMessageHandler handler);

// Gives the calling thread its message queue (without looking at it), so
// that messages can be posted to it.
void EnsureCurrentThreadQueue();

}  // namespace platform::sync
