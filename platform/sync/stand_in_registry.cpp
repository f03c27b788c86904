#include "platform/sync/stand_in_registry.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/base/mutex.h"
#include "platform/sync/futex_word.h"
#include "platform/sync/named_table.h"

namespace platform::sync {

namespace {

// How long the watcher sleeps before it looks for a stop, and how long the
// process's exit waits for the watchers.
constexpr std::chrono::milliseconds kWatchSlice{100};
constexpr std::chrono::milliseconds kExitWait{1000};

struct Watchers {
    // Guards the count of watcher threads running; process exit waits on ended with it until none runs.
    platform::Mutex lock;
    platform::ConditionVariable ended;
    int running J82_GUARDED_BY(lock) = 0;
    std::atomic<bool> exiting{false};
};

Watchers& TheWatchers()
{
    static auto* watchers = new Watchers();  // lives to process end
    return *watchers;
}

void StopWatchersAtExit()
{
    Watchers& w = TheWatchers();
    w.exiting = true;
    platform::UniqueMutexLock lock(w.lock);
    w.ended.wait_for(lock, kExitWait, [&w]() J82_REQUIRES(w.lock) { return w.running == 0; });
}

void Watch(std::shared_ptr<NamedTable> table, std::uint32_t seen)
{
    std::uint32_t* word = table->ChangeWord();
    while (table->StandIns().KeepWatching()) {
        WaitWhileWordIs(word, seen, kWatchSlice);
        const std::uint32_t now = LoadWord(word);
        if (now == seen) continue;
        seen = now;
        const auto standIns = table->StandIns().Waitables();
        platform::MutexLock lock(WaitLock());
        for (const auto& standIn : standIns) standIn->NotifyWaiters();
    }
    // The stand-ins (and the table) are let go before the watcher counts as
    // stopped.
    table.reset();
    Watchers& w = TheWatchers();
    platform::MutexLock lock(w.lock);
    --w.running;
    w.ended.notify_all();
}

bool StartWatcher(const std::shared_ptr<NamedTable>& table)
{
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(StopWatchersAtExit); });
    Watchers& w = TheWatchers();
    if (w.exiting) return false;
    {
        platform::MutexLock lock(w.lock);
        ++w.running;
    }
    try {
        std::thread(Watch, table, LoadWord(table->ChangeWord())).detach();
        return true;
    } catch (...) {
        platform::MutexLock lock(w.lock);
        --w.running;
        return false;
    }
}

}  // namespace

std::shared_ptr<KernelObject> StandInRegistry::Find(std::uint64_t serial)
{
    platform::MutexLock lock(m_lock);
    auto it = m_bySerial.find(serial);
    return it == m_bySerial.end() ? nullptr : it->second.lock();
}

void StandInRegistry::Add(std::uint64_t serial, const std::shared_ptr<KernelObject>& standIn,
                          const std::shared_ptr<NamedTable>& table)
{
    platform::MutexLock lock(m_lock);
    m_bySerial[serial] = standIn;
    // Without a watcher, waits still see changes made in this process.
    if (!m_watching) m_watching = StartWatcher(table);
}

void StandInRegistry::Remove(std::uint64_t serial)
{
    platform::MutexLock lock(m_lock);
    auto it = m_bySerial.find(serial);
    if (it != m_bySerial.end() && it->second.expired()) m_bySerial.erase(it);
}

std::vector<std::shared_ptr<WaitableObject>> StandInRegistry::Waitables()
{
    // The stand-ins are taken under the lock and let go outside it: the
    // reference taken here may be a stand-in's last (its handle closed
    // meanwhile), and its end removes it from this registry.
    std::vector<std::shared_ptr<KernelObject>> live;
    {
        platform::MutexLock lock(m_lock);
        live.reserve(m_bySerial.size());
        for (const auto& [serial, weak] : m_bySerial) {
            if (auto standIn = weak.lock()) live.push_back(std::move(standIn));
        }
    }
    std::vector<std::shared_ptr<WaitableObject>> out;
    for (const auto& standIn : live) {
        if (auto waitable = std::dynamic_pointer_cast<WaitableObject>(standIn)) out.push_back(std::move(waitable));
    }
    return out;
}

bool StandInRegistry::KeepWatching()
{
    platform::MutexLock lock(m_lock);
    for (auto it = m_bySerial.begin(); it != m_bySerial.end();) {
        it = it->second.expired() ? m_bySerial.erase(it) : std::next(it);
    }
    if (m_bySerial.empty() || TheWatchers().exiting) {
        m_watching = false;
        return false;
    }
    return true;
}

}  // namespace platform::sync
