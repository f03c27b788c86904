#include "driver/session/process_session_state.h"

#include "driver/device/engine_command_lock.h"

namespace {

// Made at first use and kept until the library is unloaded (or, while a
// button thread given up on still runs, to the end of the process), so their
// creation and their end race with nothing.
struct SessionLocks {
    platform::RecursiveMutex session;
    platform::RecursiveMutex buttons;
};

SessionLocks*& LocksSlot()
{
    static SessionLocks* locks = new SessionLocks();
    return locks;
}

SessionLocks& Locks() { return *LocksSlot(); }

ProcessSessionState*& StateSlot()
{
    static ProcessSessionState* state = new ProcessSessionState();
    return state;
}

// At the library's unload, after every static made at run time (the device
// list among them, which lets go of the state when it ends): what the
// objects' commands made process-wide goes also when no open ever succeeded
// (the list is made only by the first one that does).
struct ReleasedAtUnload {
    ReleasedAtUnload() = default;
    ~ReleasedAtUnload() { ReleaseProcessSessionState(); }
    ReleasedAtUnload(const ReleasedAtUnload&) = delete;
    ReleasedAtUnload& operator=(const ReleasedAtUnload&) = delete;
};

const ReleasedAtUnload g_releasedAtUnload;

}  // namespace

ProcessSessionState& ProcessSession() { return *StateSlot(); }

bool ProcessSessionStateHeld() { return StateSlot() != nullptr && LocksSlot() != nullptr; }

void ReleaseProcessSessionState()
{
    ProcessSessionState*& state = StateSlot();
    SessionLocks*& locks = LocksSlot();
    if (state == nullptr || locks == nullptr) return;
    {
        SessionLockGuard guard(SessionLock());
        if (state->openCount != 0 || state->buttonThreadRunning || state->hButtonThread != nullptr ||
            !state->endingButtonThreads.empty()) {
            return;
        }
    }
    delete state;
    state = nullptr;
    delete locks;
    locks = nullptr;
    // No object is open and no button thread runs: no command can come.
    ReleaseEngineCommandLock();
}

platform::RecursiveMutex& SessionLock() { return Locks().session; }

platform::RecursiveMutex& ButtonCriticalSection() { return Locks().buttons; }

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
