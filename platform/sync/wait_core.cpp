#include "platform/sync/wait_core.h"

#include <algorithm>
#include <chrono>

#include "platform/base/access_rights.h"
#include "platform/base/clock.h"
#include "platform/base/device_wait_floor.h"
#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/sync/handle_table.h"
#include "platform/sync/thread_wake_fd.h"
#include "platform/sync/waits.h"

namespace platform::sync {

namespace {

// What the pseudo handles of the calling process and thread wait for: the
// caller's own end, which never comes while it waits.
class NeverSignalled : public WaitableObject {
public:
    bool IsSignalled() const override { return false; }
};

std::shared_ptr<WaitableObject> NeverSignalledObject()
{
    static auto* object = new std::shared_ptr<WaitableObject>(std::make_shared<NeverSignalled>());
    return *object;
}

// The lock domains of a wait's objects, held for one check-and-take step
// and taken in the order every process uses.
class HeldDomains {
public:
    HeldDomains(const WaitableList& objects, const std::shared_ptr<WaitableObject>& input)
    {
        std::vector<LockDomain*> domains;
        auto add = [&domains](const std::shared_ptr<WaitableObject>& object) {
            LockDomain* domain = object ? object->Domain() : nullptr;
            if (domain != nullptr && std::find(domains.begin(), domains.end(), domain) == domains.end()) {
                domains.push_back(domain);
            }
        };
        for (const auto& object : objects) add(object);
        add(input);
        std::sort(domains.begin(), domains.end(),
                  [](LockDomain* a, LockDomain* b) { return a->OrderKey() < b->OrderKey(); });
        for (LockDomain* domain : domains) {
            if (!domain->Lock()) {
                m_failed = true;
                return;
            }
            m_held.push_back(domain);
        }
    }
    ~HeldDomains()
    {
        for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) (*it)->Unlock();
    }
    HeldDomains(const HeldDomains&) = delete;
    HeldDomains& operator=(const HeldDomains&) = delete;

    bool Failed() const { return m_failed; }

private:
    std::vector<LockDomain*> m_held;
    bool m_failed = false;
};

enum class Step { Satisfied, NotYet, Failed };

// A domain whose lock could not be had: the wait fails.
DWORD LockFailure()
{
    SetLastError(ERROR_TIMEOUT);
    return WAIT_FAILED;
}

// With the wait lock held: the result when the wait is satisfied now.
Step TrySatisfy(const WaitableList& objects, bool waitAll, const std::shared_ptr<WaitableObject>& input, DWORD& result)
{
    HeldDomains domains(objects, input);
    if (domains.Failed()) return Step::Failed;
    if (waitAll) {
        for (const auto& object : objects) {
            if (!object->IsSignalled()) return Step::NotYet;
        }
        if (input && !input->IsSignalled()) return Step::NotYet;
        for (const auto& object : objects) object->Consume();
        result = 0;
        return Step::Satisfied;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalled()) {
            objects[i]->Consume();
            result = static_cast<DWORD>(i);
            return Step::Satisfied;
        }
    }
    if (input && input->IsSignalled()) {
        result = static_cast<DWORD>(objects.size());
        return Step::Satisfied;
    }
    return Step::NotYet;
}

// With the wait lock held: the real time a wait of `milliseconds` on these
// objects lasts at least, the clock's device wait floor when one of them is
// the event of a pending device request.
std::chrono::nanoseconds DeviceWaitFloorFor(const WaitableList& objects, DWORD milliseconds)
{
    const auto floor = platform::DeviceWaitFloorFor(milliseconds);
    if (floor == std::chrono::nanoseconds::zero()) return floor;
    for (const auto& object : objects) {
        if (object->AwaitsDeviceRequest()) return floor;
    }
    return std::chrono::nanoseconds::zero();
}

// With the wait lock held: where the completion of a request that sets one
// of the objects, or the input behind the extra condition, can be read.
std::shared_ptr<CompletionReader> ReaderAmong(const WaitableList& objects, const std::shared_ptr<WaitableObject>& input)
{
    for (const auto& object : objects) {
        if (auto reader = object->PendingCompletionReader()) return reader;
    }
    return input ? input->PendingCompletionReader() : nullptr;
}

}  // namespace

bool HasDuplicates(const WaitableList& objects)
{
    for (size_t i = 0; i < objects.size(); ++i) {
        for (size_t j = i + 1; j < objects.size(); ++j) {
            if (objects[i] == objects[j]) return true;
        }
    }
    return false;
}

bool ResolveWaitables(const HANDLE* handles, DWORD count, WaitableList& objects)
{
    objects.clear();
    for (DWORD i = 0; i < count; ++i) {
        const HANDLE h = handles[i];
        if (h == CurrentProcessPseudoHandle() || h == CurrentThreadPseudoHandle()) {
            objects.push_back(NeverSignalledObject());
            continue;
        }
        auto object = ObjectGranting<WaitableObject>(h, SYNCHRONIZE);
        if (!object) return false;
        objects.push_back(std::move(object));
    }
    return true;
}

DWORD WaitForObjects(const WaitableList& objects, bool waitAll, DWORD milliseconds,
                     const std::shared_ptr<WaitableObject>& input)
{
    const auto start = std::chrono::steady_clock::now();
    auto deadline = platform::DeadlineAfter(milliseconds);
    Waiter waiter;
    platform::UniqueMutexLock lock(WaitLock());
    DWORD result = WAIT_TIMEOUT;
    Step step = TrySatisfy(objects, waitAll, input, result);
    if (step == Step::NotYet && milliseconds == 0) return WAIT_TIMEOUT;
    if (step != Step::NotYet) return step == Step::Satisfied ? result : LockFailure();
    deadline = std::max(deadline, start + DeviceWaitFloorFor(objects, milliseconds));

    for (const auto& object : objects) object->Subscribe(&waiter);
    if (input) input->Subscribe(&waiter);
    const auto readDeadline = milliseconds == INFINITE ? std::chrono::steady_clock::time_point::max() : deadline;
    bool readingEnded = false;
    for (;;) {
        bool timedOut = false;
        std::shared_ptr<CompletionReader> reader = readingEnded ? nullptr : ReaderAmong(objects, input);
        const int wakeFd = reader ? ThreadWakeFd() : -1;
        if (wakeFd >= 0) {
            // Reads the completion that sets an object itself; whatever
            // else changes an object wakes it through wakeFd.
            waiter.BeginReading(wakeFd);
            lock.unlock();
            const ReadTurn turn = reader->ReadUntilCompletion(wakeFd, readDeadline);
            reader.reset();
            lock.lock();
            waiter.EndReading();
            readingEnded = turn == ReadTurn::Ended;
            timedOut = turn == ReadTurn::TimedOut;
        } else if (milliseconds == INFINITE) {
            waiter.Condition().wait(lock);
        } else {
            timedOut = waiter.Condition().wait_until(lock, deadline) == std::cv_status::timeout;
        }
        if (timedOut) {
            step = TrySatisfy(objects, waitAll, input, result);
            if (step == Step::NotYet) result = WAIT_TIMEOUT;
            break;
        }
        waiter.TakeWoken();
        step = TrySatisfy(objects, waitAll, input, result);
        if (step != Step::NotYet) break;
    }
    for (const auto& object : objects) object->Unsubscribe(&waiter);
    if (input) input->Unsubscribe(&waiter);
    return step == Step::Failed ? LockFailure() : result;
}

}  // namespace platform::sync
