#pragma once

// Internal: what every kernel object of the stand-in is, and the small
// interface through which the wait functions see the waitable ones.
//
// Local objects (events, threads, processes, message queues) keep their
// state under one process-wide wait lock. A wait takes that lock, asks each
// object IsSignalled(), takes the signal of the satisfied ones with
// Consume(), and otherwise sleeps on its own Waiter, which every object it
// subscribed to wakes on a change.
//
// Named objects shared across processes plug in behind the same interface:
// their IsSignalled/Consume read and change the shared table, whose lock is
// their lock domain. A wait holds the domains of all its objects (always
// inside the wait lock) around each check-and-take step, so that a wait for
// all objects takes them in one step for every process. A per-process
// watcher that sleeps on the table's futex word calls NotifyWaiters() on the
// local objects that stand for them whenever the word changes.
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/sync/completion_reader.h"

namespace platform::sync {

// The process-wide lock over the state of local waitable objects.
platform::Mutex& WaitLock();

// A lock besides the wait lock that the state of some objects lives under.
class LockDomain {
public:
    virtual ~LockDomain() = default;
    // The same in every process: a wait takes its domains in this order.
    virtual const std::string& OrderKey() const = 0;
    // False when the lock could not be had within its bound.
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
};

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// One thread waiting in a wait function: asleep on its condition, or
// reading device completions and polling its wake-up descriptor.
class Waiter {
public:
    // With the wait lock held. A wake from the waiting thread itself (a
    // completion it read and handed over) needs no descriptor: the thread
    // looks at its objects as soon as it has handed it over.
    void Wake()
    {
        m_woken = true;
        if (m_wakeFd >= 0 && std::this_thread::get_id() != m_thread) WakeReading();
        m_condition.notify_one();
    }
    // With the wait lock held, around the time the thread reads (without
    // the lock) with wakeFd as its wake-up descriptor.
    void BeginReading(int wakeFd) { m_wakeFd = wakeFd; }
    void EndReading() { m_wakeFd = -1; }
    bool TakeWoken()
    {
        const bool woken = m_woken;
        m_woken = false;
        return woken;
    }
    platform::ConditionVariable& Condition() { return m_condition; }

private:
    void WakeReading() const;

    platform::ConditionVariable m_condition;
    bool m_woken = false;
    int m_wakeFd = -1;
    const std::thread::id m_thread = std::this_thread::get_id();
};

class WaitableObject : public KernelObject {
public:
    // Every member below is called with the wait lock held.
    virtual bool IsSignalled() const = 0;
    // A satisfied wait takes the signal (auto-reset events); most objects
    // stay signalled.
    virtual void Consume() {}
    virtual void Subscribe(Waiter* waiter) { m_waiters.push_back(waiter); }
    virtual void Unsubscribe(Waiter* waiter);
    // The domain that IsSignalled and Consume also need held; none for
    // objects local to the process.
    virtual LockDomain* Domain() const { return nullptr; }
    // True while a device request that sets this object when it completes
    // is pending: a wait on it keeps the clock's device wait floor.
    virtual bool AwaitsDeviceRequest() const { return false; }
    // Where a waiting thread can read the completion of such a request
    // itself; none for most objects.
    virtual std::shared_ptr<CompletionReader> PendingCompletionReader() const { return {}; }

    // After a change that may satisfy a wait.
    void NotifyWaiters();

private:
    std::vector<Waiter*> m_waiters;
};

}  // namespace platform::sync
