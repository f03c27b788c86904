#pragma once

// Internal: a stand-in's hold on its object in the shared table: this
// process's place among the object's holders, from the stand-in's making
// (with the table locked, after AddHolder) to its end.
#include <cstdint>
#include <memory>

#include "platform/sync/named_table.h"

namespace platform::sync {

class NamedHold {
public:
    NamedHold(std::shared_ptr<NamedTable> table, const layout::Object& object)
        : m_table(std::move(table)), m_slot(m_table->SlotOf(object)), m_serial(object.serial)
    {
    }
    // Takes the table lock.
    ~NamedHold();
    NamedHold(const NamedHold&) = delete;
    NamedHold& operator=(const NamedHold&) = delete;

    NamedTable& Table() const { return *m_table; }
    // With the table locked: the object, null if it is gone.
    layout::Object* Record() const { return m_table->At(m_slot, m_serial); }

private:
    const std::shared_ptr<NamedTable> m_table;
    const std::uint32_t m_slot;
    const std::uint64_t m_serial;
};

}  // namespace platform::sync
