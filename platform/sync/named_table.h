#pragma once

// Internal: this process's view of the named-object table of one system
// root (<root>/named-objects/table, laid out as named_table_layout.h says):
// the objects by name, their state and the processes that hold them.
//
// Locks: the table lock is the lock domain of every named object. Whoever
// needs both takes the wait lock first; the stand-in registry's lock comes
// after the table lock. A stand-in's destructor takes the table lock, so no
// stand-in is ever let go while it is held.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/sync/kernel_object.h"
#include "platform/sync/named_table_layout.h"
#include "platform/sync/stand_in_registry.h"

namespace platform::sync {

class NamedTable : public LockDomain, public std::enable_shared_from_this<NamedTable> {
public:
    // The table of the current system root, made when missing; null with
    // the Windows error when it cannot be had.
    // (Exported for the stand-in registry's tests.)
    J82_PLATFORM_API static std::shared_ptr<NamedTable> OfCurrentRoot(DWORD& error);
    ~NamedTable() override;
    NamedTable(const NamedTable&) = delete;
    NamedTable& operator=(const NamedTable&) = delete;

    const std::string& OrderKey() const override { return m_path; }
    // Within a bound. After a holder of the lock died, also repairs the
    // table: drops dead holders and unheld objects, and wakes every waiter.
    bool Lock() override;
    // Wakes the waiters of every process when the state changed.
    void Unlock() override;

    // Everything below with the table locked.
    // Drops the holders whose process is gone (and objects nobody holds any
    // more) before it looks.
    layout::Object* Find(std::u16string_view name);
    // A new object of the type and name (a name Find did not find), holding
    // nothing yet; null when every slot is taken. The caller fills its state
    // and adds itself as holder before it unlocks.
    layout::Object* Make(layout::ObjectType type, std::u16string_view name);
    // The object that slot held at serial; null when it is gone.
    layout::Object* At(std::uint32_t slot, std::uint64_t serial);
    std::uint32_t SlotOf(const layout::Object& object) const;
    // This process takes a place among the holders (false when the list is
    // full) or leaves it; the object is freed with its last holder.
    bool AddHolder(layout::Object& object);
    void RemoveHolder(layout::Object& object);
    // Frees an object nobody was handed.
    void Discard(layout::Object& object);
    // The state changed: waiters everywhere look again after the unlock.
    void MarkChanged();

    // The access list of the object: null when it was made without one
    // (everyone has every right).
    const layout::AccessList* AccessOf(const layout::Object& object) const;
    // Gives the object made by Make its list (bytes no more than the list holds).
    void SetAccessOf(const layout::Object& object, const std::uint8_t* list, std::uint32_t length);

    // The file that holds the bytes of the mapping made as serial.
    std::string MappingFileOf(std::uint64_t serial) const;

    StandInRegistry& StandIns() { return m_standIns; }
    // The futex word every change bumps (atomic; no lock needed).
    std::uint32_t* ChangeWord() { return &m_table->header.changeWord; }

private:
    NamedTable(std::string folder, layout::Table* table);
    pthread_mutex_t* Mutex();
    void DropDeadHolders();
    void Free(layout::Object& object);

    const std::string m_folder;
    const std::string m_path;
    layout::Table* const m_table;
    bool m_changed = false;  // under the table lock
    StandInRegistry m_standIns;
};

// Holds a table's lock for a scope.
class TableLock {
public:
    explicit TableLock(NamedTable& table) : m_table(table), m_held(table.Lock()) {}
    ~TableLock()
    {
        if (m_held) m_table.Unlock();
    }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    bool Held() const { return m_held; }

private:
    NamedTable& m_table;
    const bool m_held;
};

}  // namespace platform::sync
