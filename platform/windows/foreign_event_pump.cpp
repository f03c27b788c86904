/*
 * Keeps one callback and its context per thread, so a pump set on one thread is neither seen nor
 * run by another.
 */
#include "platform/windows/foreign_event_pump.h"

namespace {

thread_local platform::windows::ForeignEventPump t_pump = nullptr;
thread_local void* t_context = nullptr;

}  // namespace

namespace platform::windows {

void SetThreadForeignEventPump(ForeignEventPump pump, void* context)
{
    t_pump = pump;
    t_context = context;
}

bool RunThreadForeignEventPump()
{
    if (t_pump == nullptr) return false;
    t_pump(t_context);
    return true;
}

}  // namespace platform::windows
