#pragma once

// The project's locks: std::mutex, std::recursive_mutex and std::shared_mutex
// as locks clang's thread-safety analysis tracks, with their scoped holders
// and a condition variable that waits on a held Mutex.
#include "platform/base/lock_annotations.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace platform {

class J82_CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() J82_ACQUIRE() { m_mutex.lock(); }
    void unlock() J82_RELEASE() { m_mutex.unlock(); }
    bool try_lock() J82_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

    // For the condition variable only.
    std::mutex& Native() J82_RETURN_CAPABILITY(this) { return m_mutex; }

private:
    std::mutex m_mutex;
};

// A lock its holder may take again; each take is released once.
class J82_CAPABILITY("mutex") RecursiveMutex {
public:
    RecursiveMutex() = default;
    RecursiveMutex(const RecursiveMutex&) = delete;
    RecursiveMutex& operator=(const RecursiveMutex&) = delete;

    void lock() J82_ACQUIRE() { m_mutex.lock(); }
    void unlock() J82_RELEASE() { m_mutex.unlock(); }
    bool try_lock() J82_TRY_ACQUIRE(true) { return m_mutex.try_lock(); }

private:
    std::recursive_mutex m_mutex;
};

// A lock many readers hold at once (shared) or one writer alone (exclusive).
class J82_CAPABILITY("mutex") SharedMutex {
public:
    SharedMutex() = default;
    SharedMutex(const SharedMutex&) = delete;
    SharedMutex& operator=(const SharedMutex&) = delete;

    void lock() J82_ACQUIRE() { m_mutex.lock(); }
    void unlock() J82_RELEASE() { m_mutex.unlock(); }
    void lock_shared() J82_ACQUIRE_SHARED() { m_mutex.lock_shared(); }
    void unlock_shared() J82_RELEASE_SHARED() { m_mutex.unlock_shared(); }

private:
    std::shared_mutex m_mutex;
};

// Holds a lock from construction to the end of its scope (std::lock_guard).
template <class Lock>
class J82_SCOPED_CAPABILITY LockGuard {
public:
    explicit LockGuard(Lock& lock) J82_ACQUIRE(lock) : m_lock(lock) { m_lock.lock(); }
    ~LockGuard() J82_RELEASE() { m_lock.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    Lock& m_lock;
};
using MutexLock = LockGuard<Mutex>;
using RecursiveMutexLock = LockGuard<RecursiveMutex>;
// Holds a SharedMutex exclusively (a writer).
using SharedMutexLock = LockGuard<SharedMutex>;

// Holds a SharedMutex shared from construction to the end of its scope (a
// reader; std::shared_lock).
class J82_SCOPED_CAPABILITY SharedMutexReaderLock {
public:
    explicit SharedMutexReaderLock(SharedMutex& mutex) J82_ACQUIRE_SHARED(mutex) : m_mutex(mutex)
    {
        m_mutex.lock_shared();
    }
    ~SharedMutexReaderLock() J82_RELEASE_GENERIC() { m_mutex.unlock_shared(); }
    SharedMutexReaderLock(const SharedMutexReaderLock&) = delete;
    SharedMutexReaderLock& operator=(const SharedMutexReaderLock&) = delete;

private:
    SharedMutex& m_mutex;
};

// Holds a Mutex from construction, may let it go and take it again before
// the end of its scope, and is what a ConditionVariable waits with
// (std::unique_lock<std::mutex>).
class J82_SCOPED_CAPABILITY UniqueMutexLock {
public:
    explicit UniqueMutexLock(Mutex& mutex) J82_ACQUIRE(mutex) : m_lock(mutex.Native()) {}
    ~UniqueMutexLock() J82_RELEASE() {}
    UniqueMutexLock(const UniqueMutexLock&) = delete;
    UniqueMutexLock& operator=(const UniqueMutexLock&) = delete;

    void lock() J82_ACQUIRE() { m_lock.lock(); }
    void unlock() J82_RELEASE() { m_lock.unlock(); }
    bool OwnsLock() const { return m_lock.owns_lock(); }

    std::unique_lock<std::mutex>& Native() { return m_lock; }

private:
    std::unique_lock<std::mutex> m_lock;
};

// Lets a held Mutex go from construction to the end of its scope and takes it
// again there: a callback or a blocking call made without the lock, in a
// helper that runs with the lock held (J82_REQUIRES) through its caller's
// holder, which the analysis cannot see through a reference.
class J82_SCOPED_CAPABILITY MutexUnlock {
public:
    explicit MutexUnlock(Mutex& mutex) J82_RELEASE(mutex) : m_mutex(mutex) { m_mutex.unlock(); }
    ~MutexUnlock() J82_RELEASE() { m_mutex.lock(); }
    MutexUnlock(const MutexUnlock&) = delete;
    MutexUnlock& operator=(const MutexUnlock&) = delete;

private:
    Mutex& m_mutex;
};

// std::condition_variable over a UniqueMutexLock. A wait lets the lock go
// while it sleeps and holds it again when it returns, so to the analysis the
// lock stays held across the call.
class ConditionVariable {
public:
    void notify_one() noexcept { m_condition.notify_one(); }
    void notify_all() noexcept { m_condition.notify_all(); }

    void wait(UniqueMutexLock& lock) { m_condition.wait(lock.Native()); }
    template <class Predicate>
    void wait(UniqueMutexLock& lock, Predicate ready)
    {
        m_condition.wait(lock.Native(), ready);
    }
    template <class Rep, class Period, class Predicate>
    bool wait_for(UniqueMutexLock& lock, const std::chrono::duration<Rep, Period>& time, Predicate ready)
    {
        return m_condition.wait_for(lock.Native(), time, ready);
    }
    template <class Rep, class Period>
    std::cv_status wait_for(UniqueMutexLock& lock, const std::chrono::duration<Rep, Period>& time)
    {
        return m_condition.wait_for(lock.Native(), time);
    }
    template <class Clock, class Duration, class Predicate>
    bool wait_until(UniqueMutexLock& lock, const std::chrono::time_point<Clock, Duration>& time, Predicate ready)
    {
        return m_condition.wait_until(lock.Native(), time, ready);
    }
    template <class Clock, class Duration>
    std::cv_status wait_until(UniqueMutexLock& lock, const std::chrono::time_point<Clock, Duration>& time)
    {
        return m_condition.wait_until(lock.Native(), time);
    }

private:
    std::condition_variable m_condition;
};

}  // namespace platform
