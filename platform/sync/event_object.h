#pragma once

// Internal: an event. A manual-reset event stays signalled until reset; an
// auto-reset event is taken by the one wait it satisfies. A local event
// lives in one process; the named ones of the shared table are NamedEvent
// (named_waitables.h).
#include <memory>

#include "platform/base/win_types.h"
#include "platform/sync/completion_reader.h"
#include "platform/sync/kernel_object.h"

namespace platform::sync {

class EventObject : public WaitableObject {
public:
    // With the wait lock held; the Windows error, 0 when done.
    virtual DWORD Set() = 0;
    virtual DWORD Reset() = 0;

    // The device requests pending with this event as their OVERLAPPED
    // event (device_file.cpp counts them), and where the last one counted
    // can be read.
    void CountDeviceRequest(int change, const std::shared_ptr<CompletionReader>& reader)
    {
        m_deviceRequests += change;
        if (change > 0) m_reader = reader;
        if (m_deviceRequests <= 0) m_reader.reset();
    }
    bool AwaitsDeviceRequest() const override { return m_deviceRequests > 0; }
    // A device request's reader first, else the one of a COM call whose
    // reply sets this event (wait_readers.h).
    std::shared_ptr<CompletionReader> PendingCompletionReader() const override
    {
        if (auto device = m_reader.lock()) return device;
        return m_callReader.lock();
    }
    // Returns the reader set before.
    std::weak_ptr<CompletionReader> SwapCallReader(std::weak_ptr<CompletionReader> reader)
    {
        m_callReader.swap(reader);
        return reader;
    }

private:
    int m_deviceRequests = 0;
    std::weak_ptr<CompletionReader> m_reader;
    std::weak_ptr<CompletionReader> m_callReader;
};

class LocalEvent : public EventObject {
public:
    LocalEvent(bool manualReset, bool signalled) : m_manualReset(manualReset), m_signalled(signalled) {}

    bool IsSignalled() const override { return m_signalled; }
    void Consume() override
    {
        if (!m_manualReset) m_signalled = false;
    }
    DWORD Set() override
    {
        m_signalled = true;
        NotifyWaiters();
        return 0;
    }
    DWORD Reset() override
    {
        m_signalled = false;
        return 0;
    }

private:
    const bool m_manualReset;
    bool m_signalled;
};

}  // namespace platform::sync
