/*
 * Creates, opens and releases semaphores. A create without a name makes a LocalSemaphore in this
 * process; a create with one, and every open, fills a NamedRequest and leaves the rest to
 * NamedObjectHandle. Releases treat both kinds alike through SemaphoreObject, under the wait lock
 * that waits also hold while they check and take counts.
 */
#include "platform/sync/semaphores.h"

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/sync/handle_table.h"
#include "platform/sync/named_objects.h"
#include "platform/sync/named_waitables.h"
#include "platform/sync/semaphore_object.h"

using namespace platform::sync;

namespace {

NamedRequest SemaphoreRequest(LPCWSTR name, bool create, DWORD desiredAccess, LONG initialCount, LONG maximumCount)
{
    NamedRequest request;
    request.type = layout::ObjectType::Semaphore;
    request.rights = &kSemaphoreRights;
    request.name = name;
    request.create = create;
    request.desiredAccess = desiredAccess;
    // Captures by value, since the callback runs after this function has returned.
    request.initialise = [initialCount, maximumCount](NamedTable&, layout::Object& object) -> DWORD {
        object.count = initialCount;
        object.maximum = maximumCount;
        return 0;
    };
    request.makeStandIn = [](const std::shared_ptr<NamedTable>& table, layout::Object& object) {
        return std::make_shared<NamedSemaphore>(table, object);
    };
    return request;
}

}  // namespace

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initialCount, LONG maximumCount, LPCWSTR name)
{
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // An empty name counts as none and gives a local semaphore.
    if (name != nullptr && name[0] != 0) {
        return NamedObjectHandle(SemaphoreRequest(name, true, SEMAPHORE_ALL_ACCESS, initialCount, maximumCount),
                                 attributes);
    }
    // Clears an older error, so that a caller testing for ERROR_ALREADY_EXISTS is not misled.
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::make_shared<LocalSemaphore>(initialCount, maximumCount));
}

HANDLE OpenSemaphoreW(DWORD desiredAccess, BOOL, LPCWSTR name)
{
    return NamedObjectHandle(SemaphoreRequest(name, false, desiredAccess, 0, 0));
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount)
{
    auto object = ObjectGranting<SemaphoreObject>(semaphore, SEMAPHORE_MODIFY_STATE);
    if (!object) return FALSE;
    // Rejected here because ReleaseCount tests only the upper bound: a negative count would pass
    // it and lower the semaphore.
    if (releaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    LONG previous = 0;
    DWORD error = 0;
    {
        platform::MutexLock lock(WaitLock());
        // With 2 of at most 3 counts, releasing 1 gives 3 and previous 2; releasing 2 fails, since
        // 2 > 3 - 2.
        error = object->Release(releaseCount, previous);
    }
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    if (previousCount != nullptr) *previousCount = previous;
    return TRUE;
}
