/*
 * Keeps each object's list of waiters and wakes them, under one process-wide lock.
 */
#include "platform/sync/kernel_object.h"

#include <algorithm>

#include "platform/base/mutex.h"
#include "platform/sync/thread_wake_fd.h"

namespace platform::sync {

platform::Mutex& WaitLock()
{
    static auto* lock = new platform::Mutex();  // lives to process end, past static destruction
    return *lock;
}

void Waiter::WakeReading() const { SignalWakeFd(m_wakeFd); }

void WaitableObject::Unsubscribe(Waiter* waiter)
{
    // Removes every entry of this waiter. The list holds raw pointers, so a waiter has to
    // unsubscribe before it is destroyed.
    m_waiters.erase(std::remove(m_waiters.begin(), m_waiters.end(), waiter), m_waiters.end());
}

void WaitableObject::NotifyWaiters()
{
    for (Waiter* waiter : m_waiters) waiter->Wake();
}

}  // namespace platform::sync
