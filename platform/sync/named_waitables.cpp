/*
 * Implements waiting on and changing named events and semaphores directly in the shared table.
 * Each call looks its record up afresh through m_hold and handles null: the waiting side then
 * reports unsignalled, the changing side ERROR_INVALID_HANDLE.
 */
#include "platform/sync/named_waitables.h"

#include "platform/base/win_errors.h"

namespace platform::sync {

bool NamedEvent::IsSignalled() const
{
    const layout::Object* object = m_hold.Record();
    return object != nullptr && object->signalled != 0;
}

void NamedEvent::Consume()
{
    layout::Object* object = m_hold.Record();
    // Only an auto-reset event is cleared by the wait it satisfies; a manual-reset one stays set
    // until Reset.
    if (object != nullptr && object->manualReset == 0) object->signalled = 0;
}

DWORD NamedEvent::Set()
{
    TableLock lock(m_hold.Table());
    if (!lock.Held()) return ERROR_TIMEOUT;
    layout::Object* object = m_hold.Record();
    if (object == nullptr) return ERROR_INVALID_HANDLE;
    object->signalled = 1;
    m_hold.Table().MarkChanged();
    NotifyWaiters();
    return 0;
}

// Marks no change and wakes nobody, since clearing an event cannot satisfy a wait.
DWORD NamedEvent::Reset()
{
    TableLock lock(m_hold.Table());
    if (!lock.Held()) return ERROR_TIMEOUT;
    layout::Object* object = m_hold.Record();
    if (object == nullptr) return ERROR_INVALID_HANDLE;
    object->signalled = 0;
    return 0;
}

bool NamedSemaphore::IsSignalled() const
{
    const layout::Object* object = m_hold.Record();
    return object != nullptr && object->count > 0;
}

void NamedSemaphore::Consume()
{
    layout::Object* object = m_hold.Record();
    if (object != nullptr && object->count > 0) --object->count;
}

DWORD NamedSemaphore::Release(LONG count, LONG& previous)
{
    TableLock lock(m_hold.Table());
    if (!lock.Held()) return ERROR_TIMEOUT;
    layout::Object* object = m_hold.Record();
    if (object == nullptr) return ERROR_INVALID_HANDLE;
    // ReleaseCount works on a copy, so a refused release leaves the shared count as it was and
    // wakes no one.
    LONG current = object->count;
    const DWORD error = ReleaseCount(current, object->maximum, count, previous);
    if (error != 0) return error;
    object->count = current;
    m_hold.Table().MarkChanged();
    NotifyWaiters();
    return 0;
}

}  // namespace platform::sync
