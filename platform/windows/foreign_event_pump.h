#pragma once

// On Windows a toolkit that draws windows (Qt) takes its events from the
// thread's message queue, so a wait that dispatches the queue keeps its
// windows painted. Here the toolkit has a queue of its own: it names a pump
// for the thread that runs it, and message-pumping waits on that thread run
// the pump as they dispatch the thread's messages.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform::windows {

using ForeignEventPump = void (*)(void* context);

// The calling thread's pump (null removes it).
J82_PLATFORM_API void SetThreadForeignEventPump(ForeignEventPump pump, void* context);
// Runs the calling thread's pump; false when it has none.
J82_PLATFORM_API bool RunThreadForeignEventPump();

// How long a message-pumping wait may wait before it runs the thread's pump
// again.
constexpr DWORD kForeignEventPumpSliceMs = 20;

}  // namespace platform::windows
