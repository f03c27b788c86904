/*
 * Keeps one journal of emitted entries, shared by the emitter libraries that write it and the
 * tests that read it. Record can be held at a gate: HoldEmits closes or opens it, and
 * WaitForHeldEmit tells a test that a call has arrived there. The same lock and condition variable
 * serve both sides.
 */
#include <chrono>
#include <map>

#include "platform/base/mutex.h"
#include "tests/fakes/emitters/fake_emitter.h"

namespace {

struct Journal {
    // Guards the journal; a held emitter call waits on changed with it until released.
    platform::Mutex lock;
    platform::ConditionVariable changed;
    std::vector<fake_emitters::EmittedEntry> entries J82_GUARDED_BY(lock);
    std::map<std::u16string, LONG> loaded J82_GUARDED_BY(lock);
    bool hold J82_GUARDED_BY(lock) = false;
    int waiting J82_GUARDED_BY(lock) = 0;
};

Journal& TheJournal()
{
    static Journal journal;
    return journal;
}

}  // namespace

namespace fake_emitters {

std::vector<EmittedEntry> Entries()
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    return j.entries;
}

// Drops only the entries; the load counts and the hold setting stay.
void Clear()
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    j.entries.clear();
}

LONG LoadedCount(const std::u16string& emitter)
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    auto it = j.loaded.find(emitter);
    return it == j.loaded.end() ? 0 : it->second;
}

void HoldEmits(bool hold)
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    j.hold = hold;
    j.changed.notify_all();
}

bool WaitForHeldEmit(DWORD realMs)
{
    Journal& j = TheJournal();
    platform::UniqueMutexLock guard(j.lock);
    return j.changed.wait_for(guard, std::chrono::milliseconds(realMs),
                              [&]() J82_REQUIRES(j.lock) { return j.waiting > 0; });
}

// The entry is added after the gate opens, so Entries does not show a held call. With the gate
// open, the lock is kept from raising the count to lowering it, so a passing call is never seen as
// waiting.
void Record(const EmittedEntry& entry)
{
    Journal& j = TheJournal();
    platform::UniqueMutexLock guard(j.lock);
    ++j.waiting;
    j.changed.notify_all();
    j.changed.wait(guard, [&]() J82_REQUIRES(j.lock) { return !j.hold; });
    --j.waiting;
    j.entries.push_back(entry);
}

void NoteLoaded(const std::u16string& emitter, bool loaded)
{
    Journal& j = TheJournal();
    platform::MutexLock guard(j.lock);
    // A new name starts at 0, so loading gives 1 and unloading brings it back to 0.
    j.loaded[emitter] += loaded ? 1 : -1;
}

}  // namespace fake_emitters
