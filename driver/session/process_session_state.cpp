#include "driver/session/process_session_state.h"

namespace {

// Made at first use and kept to the end of the process, so their creation
// and their end race with nothing.
struct SessionLocks {
    SessionLocks()
    {
        InitializeCriticalSection(&session);
        InitializeCriticalSection(&buttons);
    }
    CRITICAL_SECTION session;
    CRITICAL_SECTION buttons;
};

SessionLocks& Locks()
{
    static SessionLocks* locks = new SessionLocks();
    return *locks;
}

}  // namespace

ProcessSessionState& ProcessSession()
{
    static ProcessSessionState* state = new ProcessSessionState();
    return *state;
}

CRITICAL_SECTION& SessionLock() { return Locks().session; }

CRITICAL_SECTION& ButtonCriticalSection() { return Locks().buttons; }

void ClearButtonLatch()
{
    SessionLockGuard guard(ButtonCriticalSection());
    ProcessSession().buttonLatch.fill(0);
}

std::array<BYTE, 16> ButtonLatchCopy()
{
    SessionLockGuard guard(ButtonCriticalSection());
    return ProcessSession().buttonLatch;
}
