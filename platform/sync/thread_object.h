#pragma once

// Internal: a thread as a kernel object: signalled when it has ended, with
// its exit code (STILL_ACTIVE before).
#include "platform/base/win_errors.h"
#include "platform/base/win_types.h"
#include "platform/sync/kernel_object.h"

namespace platform::sync {

class ThreadObject : public WaitableObject {
public:
    // With the wait lock held.
    virtual DWORD ExitCode() const = 0;
    virtual DWORD ThreadId() const = 0;
};

// A thread this process started with CreateThread.
class LocalThread : public ThreadObject {
public:
    bool IsSignalled() const override { return m_finished; }
    DWORD ExitCode() const override { return m_finished ? m_exitCode : STILL_ACTIVE; }
    DWORD ThreadId() const override { return m_threadId; }

    // With the wait lock held.
    void SetThreadId(DWORD id) { m_threadId = id; }
    void Finish(DWORD exitCode)
    {
        m_exitCode = exitCode;
        m_finished = true;
        NotifyWaiters();
    }

private:
    DWORD m_threadId = 0;
    DWORD m_exitCode = 0;
    bool m_finished = false;
};

}  // namespace platform::sync
