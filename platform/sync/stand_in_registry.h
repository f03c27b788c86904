#pragma once

// Internal: this process's stand-ins for the objects of one named-object
// table (one per object, found by the object's serial), and the watcher
// thread that wakes their waiters when any process changes the table.
//
// The watcher runs while the registry holds a live stand-in: it sleeps on
// the table's change word (bounded, so it also sees a stop) and, whenever
// the word moved, calls NotifyWaiters() on every waitable stand-in under the
// wait lock; the waiters then look at the table again. It reads the word
// it starts from before the first stand-in is handed out, so no change made
// after a waiter looked can slip past it. It stops by itself when the last
// stand-in is gone, and at process exit within a bounded wait.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/mutex.h"
#include "platform/sync/kernel_object.h"

namespace platform::sync {

class NamedTable;

// Exported for the tests of a stand-in that ends while the watcher looks.
class J82_PLATFORM_API StandInRegistry {
public:
    // With the table locked (its lock comes before this registry's lock).
    std::shared_ptr<KernelObject> Find(std::uint64_t serial);
    // A new stand-in; starts the table's watcher when none runs.
    void Add(std::uint64_t serial, const std::shared_ptr<KernelObject>& standIn,
             const std::shared_ptr<NamedTable>& table);
    // From a stand-in's destructor: drops its entry unless a newer stand-in
    // of the same object took it.
    void Remove(std::uint64_t serial);

    // For the watcher: the live waitable stand-ins. They are taken under
    // the lock and let go outside it, since a reference taken here may be a
    // stand-in's last, and its end removes it from this registry.
    std::vector<std::shared_ptr<WaitableObject>> Waitables();
    // For the watcher: false once no stand-in is left or the process exits;
    // the watcher has then stopped.
    bool KeepWatching();

private:
    // Guards the objects by serial and whether the watcher runs; held only to look one up, add or remove it,
    // and never while a stand-in ends (its end takes it).
    platform::Mutex m_lock;
    std::unordered_map<std::uint64_t, std::weak_ptr<KernelObject>> m_bySerial J82_GUARDED_BY(m_lock);
    bool m_watching J82_GUARDED_BY(m_lock) = false;
};

}  // namespace platform::sync
