/*
 * Waits for a handle while the calling thread's window messages, and a toolkit's own events where
 * there are any, go on being handled. Each round computes a slice, waits, and either returns the
 * result or deducts the time spent and starts again.
 */
#include "support/utilities/message_pump.h"

#include "platform/sync/sync.h"
#include "platform/windows/foreign_event_pump.h"

DWORD WaitWithMessagePump(HANDLE handle, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        // A thread that runs a toolkit's own event queue waits in slices, so
        // that its events are handled while the wait goes on.
        const bool foreign = platform::windows::RunThreadForeignEventPump();
        DWORD slice = milliseconds;
        if (foreign && (slice == INFINITE || slice > platform::windows::kForeignEventPumpSliceMs)) {
            slice = platform::windows::kForeignEventPumpSliceMs;
        }
        const DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, slice, QS_ALLINPUT);
        // Only the slice ran out, not the whole wait. The start is taken anew after each
        // deduction, so no time is counted twice.
        if (result == WAIT_TIMEOUT && slice != milliseconds) {
            if (milliseconds != INFINITE) {
                const DWORD spent = GetTickCount() - start;
                if (spent >= milliseconds) return WAIT_TIMEOUT;
                milliseconds -= spent;
                start = GetTickCount();
            }
            continue;
        }
        if (result != WAIT_OBJECT_0 + 1) return result;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // A wait of 0 stays 0 and never gains the 50 ms. With 200 ms left and 30 spent, 170
        // remain.
        if (milliseconds != INFINITE && milliseconds != 0) {
            const DWORD spent = GetTickCount() - start;
            milliseconds = spent < milliseconds ? milliseconds - spent : 50;
            start = GetTickCount();
        }
    }
}
