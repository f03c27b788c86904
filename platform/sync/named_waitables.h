#pragma once

// Internal: the stand-ins of named events and semaphores. Their state is
// the shared table's; IsSignalled and Consume run with the table locked
// (their lock domain, which the wait core holds), Set, Reset and Release
// take the table lock themselves, inside the wait lock.
#include <memory>

#include "platform/sync/event_object.h"
#include "platform/sync/named_hold.h"
#include "platform/sync/semaphore_object.h"

namespace platform::sync {

class NamedEvent : public EventObject {
public:
    NamedEvent(std::shared_ptr<NamedTable> table, const layout::Object& object) : m_hold(std::move(table), object) {}

    LockDomain* Domain() const override { return &m_hold.Table(); }
    bool IsSignalled() const override;
    void Consume() override;
    DWORD Set() override;
    DWORD Reset() override;

private:
    NamedHold m_hold;
};

class NamedSemaphore : public SemaphoreObject {
public:
    NamedSemaphore(std::shared_ptr<NamedTable> table, const layout::Object& object) : m_hold(std::move(table), object)
    {
    }

    LockDomain* Domain() const override { return &m_hold.Table(); }
    bool IsSignalled() const override;
    void Consume() override;
    DWORD Release(LONG count, LONG& previous) override;

private:
    NamedHold m_hold;
};

}  // namespace platform::sync
