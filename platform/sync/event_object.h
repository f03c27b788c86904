#pragma once

// Internal: a local event. A manual-reset event stays signalled until reset;
// an auto-reset event is taken by the one wait it satisfies.
#include "platform/sync/kernel_object.h"

namespace platform::sync {

class EventObject : public WaitableObject {
public:
    EventObject(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

    bool IsSignalled() const override { return m_signalled; }
    void Consume() override
    {
        if (!m_manualReset) m_signalled = false;
    }

    // With the wait lock held.
    void Set()
    {
        m_signalled = true;
        NotifyWaiters();
    }
    void Reset() { m_signalled = false; }

private:
    const bool m_manualReset;
    bool m_signalled;
};

}  // namespace platform::sync
