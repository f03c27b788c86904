#include "platform/sync/wait_core.h"

#include "platform/base/clock.h"
#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/sync/handle_table.h"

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

// With the wait lock held: the result when the wait is satisfied now.
bool TrySatisfy(const WaitableList& objects, bool waitAll, const std::shared_ptr<WaitableObject>& input,
                DWORD& result)
{
    if (waitAll) {
        for (const auto& object : objects) {
            if (!object->IsSignalled()) return false;
        }
        if (input && !input->IsSignalled()) return false;
        for (const auto& object : objects) object->Consume();
        result = 0;
        return true;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalled()) {
            objects[i]->Consume();
            result = static_cast<DWORD>(i);
            return true;
        }
    }
    if (input && input->IsSignalled()) {
        result = static_cast<DWORD>(objects.size());
        return true;
    }
    return false;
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
        auto object = ObjectAs<WaitableObject>(h);
        if (!object) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        objects.push_back(std::move(object));
    }
    return true;
}

DWORD WaitForObjects(const WaitableList& objects, bool waitAll, DWORD milliseconds,
                     const std::shared_ptr<WaitableObject>& input)
{
    const auto deadline = platform::DeadlineAfter(milliseconds);
    Waiter waiter;
    std::unique_lock<std::mutex> lock(WaitLock());
    DWORD result = WAIT_TIMEOUT;
    if (TrySatisfy(objects, waitAll, input, result) || milliseconds == 0) return result;

    for (const auto& object : objects) object->Subscribe(&waiter);
    if (input) input->Subscribe(&waiter);
    for (;;) {
        if (milliseconds == INFINITE) {
            waiter.Condition().wait(lock);
        } else if (waiter.Condition().wait_until(lock, deadline) == std::cv_status::timeout) {
            if (!TrySatisfy(objects, waitAll, input, result)) result = WAIT_TIMEOUT;
            break;
        }
        waiter.TakeWoken();
        if (TrySatisfy(objects, waitAll, input, result)) break;
    }
    for (const auto& object : objects) object->Unsubscribe(&waiter);
    if (input) input->Unsubscribe(&waiter);
    return result;
}

}  // namespace platform::sync
