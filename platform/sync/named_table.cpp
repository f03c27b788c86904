/*
 * Keeps the named objects of a system root in one file that every process maps shared, so an event
 * or mapping made in one is found by name in another. OfCurrentRoot hands out this process's view,
 * making and initialising the file when needed. A caller then takes Lock, works on objects through
 * Find, Make, At and the holder calls, and ends with Unlock, which wakes waiters if MarkChanged
 * ran in between. An object lasts while a process has an entry in its holder list; its slot is
 * then reused, so slot and serial together identify it.
 */
#include "platform/sync/named_table.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/base/system_root.h"
#include "platform/base/win_errors.h"
#include "platform/sync/file_space.h"
#include "platform/sync/futex_word.h"
#include "platform/sync/process_identity.h"
#include "platform/sync/robust_mutex.h"

namespace platform::sync {

namespace {

// Bounds on taking the table lock and on waiting for another process that
// is making the file; both are safety nets, never reached in normal work.
constexpr std::chrono::milliseconds kLockBound{10000};
constexpr std::chrono::milliseconds kMakeBound{10000};

DWORD ErrorOfErrno(int error)
{
    switch (error) {
    case ENOENT: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case ENOSPC: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
    }
}

// The file lock that one process holds while it makes the table.
bool LockFileBounded(int fd)
{
    // flock has no timeout of its own, so the lock is polled without blocking, about once a
    // millisecond, until the deadline. Only contention and an interrupted call are retried; other
    // errors end the attempt at once.
    const auto deadline = std::chrono::steady_clock::now() + kMakeBound;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Maps the table file, making and initialising it when it is new (or a
// process died while making it).
layout::Table* MapTable(const std::string& path, DWORD& error)
{
    // No O_EXCL: the maker and later openers take the same path, and the magic read under the file
    // lock decides who initialises.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = ErrorOfErrno(errno);
        return nullptr;
    }
    layout::Table* table = nullptr;
    if (!LockFileBounded(fd)) {
        error = ERROR_TIMEOUT;
        close(fd);
        return nullptr;
    }
    // Every page of the table is backed before it is touched.
    if (const DWORD reserved = ReserveFileSpace(fd, sizeof(layout::Table)); reserved != 0) {
        error = reserved;
    } else {
        void* address = mmap(nullptr, sizeof(layout::Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (address == MAP_FAILED) {
            error = ErrorOfErrno(errno);
        } else {
            table = static_cast<layout::Table*>(address);
        }
    }
    if (table != nullptr) {
        // The magic is stored last, after the mutex is set up. A maker that dies earlier leaves
        // another value there, and the next process to get the file lock zeroes the table and
        // starts over.
        std::atomic_ref<std::uint32_t> magic(table->header.magic);
        if (magic.load() != layout::kMagic) {
            std::memset(static_cast<void*>(table), 0, sizeof(layout::Table));
            table->header.version = layout::kVersion;
            table->header.slots = layout::kObjectSlots;
            // Serials start at 1, so a zeroed access list, whose serial is 0, matches no object.
            table->header.nextSerial = 1;
            if (InitRobustMutex(reinterpret_cast<pthread_mutex_t*>(table->header.lock))) {
                magic.store(layout::kMagic);
            } else {
                error = ERROR_GEN_FAILURE;
            }
        } else if (table->header.version != layout::kVersion || table->header.slots != layout::kObjectSlots) {
            // A table of another layout is refused, not rebuilt, because other processes may be
            // using it.
            error = ERROR_INVALID_DATA;
        }
        // Catches a mutex that could not be initialised, where the magic was not stored, as well
        // as a layout mismatch.
        if (magic.load() != layout::kMagic || error != 0) {
            munmap(table, sizeof(layout::Table));
            table = nullptr;
        }
    }
    flock(fd, LOCK_UN);
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    return table;
}

struct OpenTables {
    // Guards the open tables by folder and the current one; held only to look one up or open one.
    platform::Mutex lock;
    // Weak, so a table is unmapped once its last user lets go; current keeps the latest one mapped
    // even with no user.
    std::map<std::string, std::weak_ptr<NamedTable>> byFolder J82_GUARDED_BY(lock);
    std::shared_ptr<NamedTable> current J82_GUARDED_BY(lock);
};

OpenTables& TheOpenTables()
{
    static auto* tables = new OpenTables();  // lives to process end
    return *tables;
}

// A pid alone is not enough, as the system reuses them: pid 4321 started at tick 100 and pid 4321
// started at tick 900 are different processes.
bool SameProcess(const layout::Holder& holder, const ProcessIdentity& process)
{
    return holder.pid == process.pid && holder.startTime == process.startTime;
}

}  // namespace

std::shared_ptr<NamedTable> NamedTable::OfCurrentRoot(DWORD& error)
{
    const std::string folder = SystemRoot() + "/named-objects";
    OpenTables& tables = TheOpenTables();
    platform::MutexLock lock(tables.lock);
    if (tables.current && tables.current->m_folder == folder) return tables.current;
    for (auto it = tables.byFolder.begin(); it != tables.byFolder.end();) {
        it = it->second.expired() ? tables.byFolder.erase(it) : std::next(it);
    }
    if (auto it = tables.byFolder.find(folder); it != tables.byFolder.end()) {
        tables.current = it->second.lock();
        return tables.current;
    }
    std::error_code ec;
    // The result is not checked here: if the folder is missing, open in MapTable fails and
    // supplies the error.
    std::filesystem::create_directories(folder, ec);
    error = 0;
    layout::Table* mapped = MapTable(folder + "/table", error);
    if (mapped == nullptr) {
        if (error == 0) error = ERROR_GEN_FAILURE;
        return nullptr;
    }
    // The constructor is private, which rules out make_shared.
    std::shared_ptr<NamedTable> table(new NamedTable(folder, mapped));
    tables.byFolder[folder] = table;
    tables.current = table;
    return table;
}

NamedTable::NamedTable(std::string folder, layout::Table* table)
    : m_folder(std::move(folder)), m_path(m_folder + "/table"), m_table(table)
{
}

// Ends only this process's view; the file and the objects in it stay for the others.
NamedTable::~NamedTable() { munmap(m_table, sizeof(layout::Table)); }

pthread_mutex_t* NamedTable::Mutex() { return reinterpret_cast<pthread_mutex_t*>(m_table->header.lock); }

bool NamedTable::Lock()
{
    switch (LockRobustMutex(Mutex(), kLockBound)) {
    case RobustLock::Locked: return true;
    case RobustLock::LockedAfterOwnerDied:
        // Every change is ordered so that what a dead holder left half done
        // is an unused holder entry or an object nobody holds.
        DropDeadHolders();
        // The dead owner may have changed state without getting to its wake, so waiters are made
        // to look again.
        MarkChanged();
        return true;
    case RobustLock::Failed: break;
    }
    return false;
}

// The flag is copied and cleared while the lock is still held, since another thread may lock and
// set it right after the release. Waking comes last, so that woken waiters do not run straight
// into a lock this thread still holds.
void NamedTable::Unlock()
{
    const bool changed = m_changed;
    m_changed = false;
    UnlockRobustMutex(Mutex());
    if (changed) WakeAllOnWord(ChangeWord());
}

// The word is bumped under the lock, before any wake. A waiter about to sleep on the older value
// then finds it changed and does not sleep through the change.
void NamedTable::MarkChanged()
{
    BumpWord(ChangeWord());
    m_changed = true;
}

// Clears the entries of processes that no longer run, then frees objects left without any. With
// holders 10 (gone), 11 (running) and 12 (gone), only 11 remains and the object stays. An object
// fresh from Make has no holder and would be freed too, so its maker must call AddHolder before
// another Find or the unlock.
void NamedTable::DropDeadHolders()
{
    const ProcessIdentity self = CurrentProcessIdentity();
    std::vector<std::pair<ProcessIdentity, bool>> seen;  // liveness asked once per process
    auto running = [&](const layout::Holder& holder) {
        if (SameProcess(holder, self)) return true;
        for (const auto& [process, alive] : seen) {
            if (process.pid == holder.pid && process.startTime == holder.startTime) return alive;
        }
        const ProcessIdentity process{holder.pid, holder.startTime};
        const bool alive = IsRunning(process);
        seen.emplace_back(process, alive);
        return alive;
    };
    for (layout::Object& object : m_table->objects) {
        if (object.type == static_cast<std::uint32_t>(layout::ObjectType::Free)) continue;
        bool held = false;
        for (layout::Holder& holder : object.holders) {
            if (holder.pid == 0) continue;
            if (running(holder)) {
                held = true;
            } else {
                holder.pid = 0;
            }
        }
        if (!held) Free(object);
    }
}

// The type is cleared after the unlink: a process that dies between the two leaves a mapping
// nobody holds, and the next sweep frees it again. The other fields keep their old values until
// Make zeroes the slot.
void NamedTable::Free(layout::Object& object)
{
    if (object.type == static_cast<std::uint32_t>(layout::ObjectType::Mapping)) {
        unlink(MappingFileOf(object.serial).c_str());
    }
    object.type = static_cast<std::uint32_t>(layout::ObjectType::Free);
}

// Names match by exact UTF-16 units, so "Data" and "data" are two objects. The type is not
// compared; a caller that wants one kind has to check it on the result.
layout::Object* NamedTable::Find(std::u16string_view name)
{
    DropDeadHolders();
    for (layout::Object& object : m_table->objects) {
        if (object.type == static_cast<std::uint32_t>(layout::ObjectType::Free)) continue;
        if (object.nameLength == name.size() &&
            std::memcmp(object.name, name.data(), name.size() * sizeof(char16_t)) == 0) {
            return &object;
        }
    }
    return nullptr;
}

layout::Object* NamedTable::Make(layout::ObjectType type, std::u16string_view name)
{
    if (name.size() > layout::kNameUnits) return nullptr;
    for (layout::Object& object : m_table->objects) {
        if (object.type != static_cast<std::uint32_t>(layout::ObjectType::Free)) continue;
        // Wipes what the slot's previous object left, including holders and state.
        std::memset(static_cast<void*>(&object), 0, sizeof object);
        std::memcpy(object.name, name.data(), name.size() * sizeof(char16_t));
        object.nameLength = static_cast<std::uint32_t>(name.size());
        object.serial = m_table->header.nextSerial++;
        object.accessLimit = 0xFFFFFFFFu;
        // Until this store the slot still counts as free, so a process that dies while filling it
        // leaves nothing to clean up.
        object.type = static_cast<std::uint32_t>(type);
        return &object;
    }
    return nullptr;
}

// The serial tells whether the list is this object's. If slot 5 held serial 7 with a list and now
// holds serial 9 without one, the old list still says 7 and null is returned.
const layout::AccessList* NamedTable::AccessOf(const layout::Object& object) const
{
    const layout::AccessList& access = m_table->access[SlotOf(object)];
    return access.serial == object.serial && access.restricted == 1 ? &access : nullptr;
}

void NamedTable::SetAccessOf(const layout::Object& object, const std::uint8_t* list, std::uint32_t length)
{
    layout::AccessList& access = m_table->access[SlotOf(object)];
    std::memset(static_cast<void*>(&access), 0, sizeof access);
    access.length = std::min(length, layout::kAccessListBytes);
    std::memcpy(access.list, list, access.length);
    access.restricted = 1;
    // Written last: until then the serial is 0 and the list applies to no object.
    access.serial = object.serial;
}

// A remembered slot may have been freed and given to another object since; the serial check turns
// that into null instead of a stranger's state.
layout::Object* NamedTable::At(std::uint32_t slot, std::uint64_t serial)
{
    if (slot >= layout::kObjectSlots) return nullptr;
    layout::Object& object = m_table->objects[slot];
    if (object.type == static_cast<std::uint32_t>(layout::ObjectType::Free) || object.serial != serial) return nullptr;
    return &object;
}

// Counts elements from the start of the array, so the object must be a reference into this table,
// not a copy.
std::uint32_t NamedTable::SlotOf(const layout::Object& object) const
{
    return static_cast<std::uint32_t>(&object - m_table->objects);
}

bool NamedTable::AddHolder(layout::Object& object)
{
    const ProcessIdentity self = CurrentProcessIdentity();
    // The whole list is searched for this process before an unused entry is taken. With entry 0
    // unused and entry 3 ours, taking the first gap would give the process two entries.
    for (layout::Holder& holder : object.holders) {
        if (holder.pid != 0 && SameProcess(holder, self)) {
            ++holder.references;
            return true;
        }
    }
    for (layout::Holder& holder : object.holders) {
        if (holder.pid != 0) continue;
        // The id last: an entry with an id is complete.
        holder.startTime = self.startTime;
        holder.references = 1;
        holder.pid = self.pid;
        return true;
    }
    return false;
}

// Drops one reference of this process: 2 becomes 1 and the entry stays, 1 becomes 0 and it is
// cleared. Entries of other processes count as holding without a check that they still run;
// DropDeadHolders does that.
void NamedTable::RemoveHolder(layout::Object& object)
{
    const ProcessIdentity self = CurrentProcessIdentity();
    bool held = false;
    for (layout::Holder& holder : object.holders) {
        if (holder.pid == 0) continue;
        if (SameProcess(holder, self) && --holder.references == 0) {
            holder.pid = 0;
            continue;
        }
        held = true;
    }
    if (!held) Free(object);
}

void NamedTable::Discard(layout::Object& object) { Free(object); }

// Serials are not reused within a table, so a new mapping does not pick up an older one's file
// name.
std::string NamedTable::MappingFileOf(std::uint64_t serial) const
{
    return m_folder + "/mapping-" + std::to_string(serial);
}

}  // namespace platform::sync
