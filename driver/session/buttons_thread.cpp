// The button thread's procedure. It reports that it runs, then waits for its
// end; the device-event wait that fills the button latch runs in this loop.
#include "driver/session/button_thread_context.h"
#include "platform/sync/sync.h"

DWORD ButtonsThread(std::shared_ptr<ButtonThreadContext> context)
{
    context->status = 0;
    SetEvent(context->hStartEvent);
    WaitForSingleObject(context->hEndEvent, INFINITE);
    if (context->hButtonThreadEvent != nullptr) SetEvent(context->hButtonThreadEvent);
    SetEvent(context->hStartEvent);
    return 0;
}
