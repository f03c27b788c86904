// Small classes that keep the lock rules, and one broken way of each: built
// with no CASE_ macro the source is sound; with one (-DCASE_READ_UNLOCKED,
// ...) it breaks one rule, and the lock check must refuse it.
#include "platform/base/critical_section.h"
#include "platform/base/lock_annotations.h"
#include "platform/base/mutex.h"

namespace {

class Counter {
public:
    void Add() J82_EXCLUDES(m_lock)
    {
        platform::MutexLock lock(m_lock);
        AddLocked();
#if defined(CASE_TAKEN_TWICE)
        Add();
#endif
    }

    int Read() J82_EXCLUDES(m_lock)
    {
#if defined(CASE_READ_UNLOCKED)
        return m_count;
#else
        platform::MutexLock lock(m_lock);
        return m_count;
#endif
    }

    void Reset()
    {
#if defined(CASE_WRITE_UNLOCKED)
        m_count = 0;
#elif defined(CASE_HELPER_UNLOCKED)
        AddLocked();
#else
        platform::MutexLock lock(m_lock);
        m_count = 0;
#endif
    }

    // Waits until the count reaches the target, then clears it; lets the
    // lock go around the call it makes without it.
    void WaitFor(int target, void (*without)()) J82_EXCLUDES(m_lock)
    {
        platform::UniqueMutexLock lock(m_lock);
#if defined(CASE_PREDICATE_UNANNOTATED)
        m_changed.wait(lock, [&] { return m_count >= target; });
#else
        m_changed.wait(lock, [&]() J82_REQUIRES(m_lock) { return m_count >= target; });
#endif
        lock.unlock();
        without();
#if defined(CASE_TOUCHED_AFTER_UNLOCK)
        m_count = 0;
#endif
        lock.lock();
        m_count = 0;
        {
            platform::MutexUnlock unlocked(m_lock);
            without();
#if defined(CASE_TOUCHED_WHILE_LET_GO)
            ++m_count;
#endif
        }
        ++m_count;
    }

private:
    void AddLocked() J82_REQUIRES(m_lock)
    {
        ++m_count;
        m_changed.notify_all();
    }

    // Guards m_count.
    platform::Mutex m_lock;
    platform::ConditionVariable m_changed;
    int m_count J82_GUARDED_BY(m_lock) = 0;
};

class Table {
public:
    int Get() J82_EXCLUDES(m_lock)
    {
        platform::SharedMutexReaderLock lock(m_lock);
#if defined(CASE_WRITE_WHILE_SHARED)
        m_value = 1;
#endif
        return m_value;
    }

    void Set(int value) J82_EXCLUDES(m_lock)
    {
        platform::SharedMutexLock lock(m_lock);
        m_value = value;
    }

private:
    // Guards m_value: readers share it, a writer holds it alone.
    platform::SharedMutex m_lock;
    int m_value J82_GUARDED_BY(m_lock) = 0;
};

class Sectioned {
public:
    Sectioned() { InitializeCriticalSection(&m_section); }
    ~Sectioned() { DeleteCriticalSection(&m_section); }

    void Bump()
    {
#if !defined(CASE_SECTION_UNLOCKED)
        EnterCriticalSection(&m_section);
#endif
        ++m_value;
#if !defined(CASE_SECTION_NOT_LEFT)
        LeaveCriticalSection(&m_section);
#endif
    }

    bool TryBump()
    {
        if (!TryEnterCriticalSection(&m_section)) return false;
        ++m_value;
        LeaveCriticalSection(&m_section);
        return true;
    }

private:
    // Guards m_value.
    CRITICAL_SECTION m_section;
    int m_value J82_GUARDED_BY(m_section) = 0;
};

}  // namespace

int UseLockRulesFixture()
{
    Counter counter;
    counter.Add();
    counter.Reset();
    counter.WaitFor(0, [] {});
    Table table;
    table.Set(counter.Read());
    Sectioned sectioned;
    sectioned.Bump();
    return table.Get() + (sectioned.TryBump() ? 1 : 0);
}
