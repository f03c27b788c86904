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
// their IsSignalled/Consume read and change the shared table (under the
// table's own lock, always taken inside the wait lock), and a per-process
// watcher that sleeps on the table's futex word calls NotifyWaiters() on the
// local objects that stand for them whenever the word changes.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::sync {

// The process-wide lock over the state of local waitable objects.
std::mutex& WaitLock();

class KernelObject {
public:
    virtual ~KernelObject() = default;
};

// One thread waiting in a wait function.
class Waiter {
public:
    // With the wait lock held.
    void Wake()
    {
        m_woken = true;
        m_condition.notify_one();
    }
    bool TakeWoken()
    {
        const bool woken = m_woken;
        m_woken = false;
        return woken;
    }
    std::condition_variable& Condition() { return m_condition; }

private:
    std::condition_variable m_condition;
    bool m_woken = false;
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

protected:
    // After a change that may satisfy a wait.
    void NotifyWaiters();

private:
    std::vector<Waiter*> m_waiters;
};

}  // namespace platform::sync
