#include "support/utilities/message_pump.h"

#include "platform/sync/sync.h"

DWORD WaitWithMessagePump(HANDLE handle, DWORD milliseconds)
{
    DWORD start = GetTickCount();
    for (;;) {
        const DWORD result = MsgWaitForMultipleObjects(1, &handle, FALSE, milliseconds, QS_ALLINPUT);
        if (result != WAIT_OBJECT_0 + 1) return result;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (milliseconds != INFINITE && milliseconds != 0) {
            const DWORD spent = GetTickCount() - start;
            milliseconds = spent < milliseconds ? milliseconds - spent : 50;
            start = GetTickCount();
        }
    }
}
