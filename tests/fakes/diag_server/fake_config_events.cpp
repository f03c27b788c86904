// The server's event thread: sends each queued configuration change to
// every connected sink, with no lock of the server held during the call.
#include <thread>

#include "platform/base/mutex.h"
#include "tests/fakes/diag_server/fake_config_object.h"
#include "tests/fakes/diag_server/fake_diag_state.h"

namespace {

// Keeps a count of changes still to send and one worker that sends them in turn. Callers change
// the count under m_lock and signal m_changed; the same condition wakes the worker for new work or
// stopping, and wakes waiters when a change has been sent.
class EventThread {
public:
    ~EventThread()
    {
        {
            platform::MutexLock guard(m_lock);
            // Set under the lock so the worker cannot miss it between testing its condition and
            // going to sleep. The lock is released before the join, because Run needs it to wake
            // and return. Changes still queued are dropped.
            m_stop = true;
            m_changed.notify_all();
        }
        if (m_worker.joinable()) m_worker.join();
    }

    void Queue(int times)
    {
        platform::MutexLock guard(m_lock);
        // Started by the first Queue; holding the lock keeps two callers from starting two
        // workers.
        if (!m_worker.joinable()) m_worker = std::thread([this] { Run(); });
        m_queued += times;
        m_changed.notify_all();
    }

    void WaitUntilSent()
    {
        platform::UniqueMutexLock guard(m_lock);
        // Both tests are needed: the queue is already 0 while the last change is still being sent.
        // A sink must not wait here from its Invoke, since m_sending stays true until that call
        // returns.
        m_changed.wait(guard, [this]() J82_REQUIRES(m_lock) { return m_queued == 0 && !m_sending; });
    }

    LONG Sent()
    {
        platform::MutexLock guard(m_lock);
        return m_sent;
    }

private:
    void Run()
    {
        platform::UniqueMutexLock guard(m_lock);
        for (;;) {
            m_changed.wait(guard, [this]() J82_REQUIRES(m_lock) { return m_stop || m_queued > 0; });
            if (m_stop) return;
            // After Queue(2) the count goes to 1 and the first change is sent, then to 0 for the
            // second; waiters are let through once m_sent has grown by 2.
            --m_queued;
            m_sending = true;
            // Unlocked so that Queue and Sent do not block behind a slow sink, and a sink may call
            // them itself.
            guard.unlock();
            SendOne();
            guard.lock();
            m_sending = false;
            ++m_sent;
            m_changed.notify_all();
        }
    }

    static void SendOne()
    {
        // The sinks are gathered under the state's lock and called after it is released, so the
        // list is fixed for this change.
        std::vector<IDispatch*> sinks;
        {
            fake_diag::State& s = fake_diag::TheState();
            platform::MutexLock guard(s.lock);
            for (CFakeDiagConfig* object : s.objects) {
                std::vector<IDispatch*> more = object->TakeSinks();
                sinks.insert(sinks.end(), more.begin(), more.end());
            }
        }
        for (IDispatch* sink : sinks) {
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            VARIANT result;
            VariantInit(&result);
            // The result is ignored, so a sink that fails does not keep the event from the next
            // one.
            sink->Invoke(DISPID_LumDiagConfigChanged, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr);
            VariantClear(&result);
            sink->Release();
        }
    }

    // Guards the worker's queue and flags; the worker waits on m_changed with it and sends each event without it.
    platform::Mutex m_lock;
    platform::ConditionVariable m_changed;
    std::thread m_worker;
    int m_queued J82_GUARDED_BY(m_lock) = 0;
    bool m_sending J82_GUARDED_BY(m_lock) = false;
    bool m_stop J82_GUARDED_BY(m_lock) = false;
    // Counts changes, not calls: one change sent to three sinks adds 1, and so does one with no
    // sinks.
    LONG m_sent J82_GUARDED_BY(m_lock) = 0;
};

EventThread& Events()
{
    // Built on first use and destroyed at program exit, where the destructor joins the worker.
    static EventThread events;
    return events;
}

}  // namespace

namespace fake_diag {

void FireConfigChanged(int times) { Events().Queue(times); }

void WaitForEvents() { Events().WaitUntilSent(); }

LONG EventsSent() { return Events().Sent(); }

}  // namespace fake_diag
