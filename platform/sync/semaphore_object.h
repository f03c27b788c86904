#pragma once

// Internal: a semaphore, signalled while its count is above zero; each wait
// it satisfies takes one count. A local semaphore lives in one process; the
// named ones of the shared table are NamedSemaphore (named_waitables.h).
#include "platform/base/win_errors.h"
#include "platform/base/win_types.h"
#include "platform/sync/kernel_object.h"

namespace platform::sync {

class SemaphoreObject : public WaitableObject {
public:
    // With the wait lock held: adds count (above 0) unless that passes the
    // maximum (ERROR_TOO_MANY_POSTS); previous receives the count before.
    // The Windows error, 0 when done.
    virtual DWORD Release(LONG count, LONG& previous) = 0;
};

// The rule both kinds share.
inline DWORD ReleaseCount(LONG& current, LONG maximum, LONG count, LONG& previous)
{
    if (count > maximum - current) return ERROR_TOO_MANY_POSTS;
    previous = current;
    current += count;
    return 0;
}

class LocalSemaphore : public SemaphoreObject {
public:
    LocalSemaphore(LONG initial, LONG maximum) : m_count(initial), m_maximum(maximum) {}

    bool IsSignalled() const override { return m_count > 0; }
    void Consume() override
    {
        if (m_count > 0) --m_count;
    }
    DWORD Release(LONG count, LONG& previous) override
    {
        const DWORD error = ReleaseCount(m_count, m_maximum, count, previous);
        if (error == 0) NotifyWaiters();
        return error;
    }

private:
    LONG m_count;
    const LONG m_maximum;
};

}  // namespace platform::sync
