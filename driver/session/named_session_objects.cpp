/*
 * Obtains handles to the session's named semaphore and events, whether or not another process made
 * them first. The semaphore and OpenOrCreateSessionEvent try to open before creating, while
 * CreateOrOpenSessionEvent creates straight away. The caller owns the returned handle and must
 * close it.
 */
#include "driver/session/named_session_objects.h"

#include "driver/null_acl_attributes.h"
#include "platform/sync/sync.h"

namespace {

constexpr DWORD kEventUseRights = SYNCHRONIZE | EVENT_MODIFY_STATE;
constexpr DWORD kSemaphoreUseRights = SYNCHRONIZE | SEMAPHORE_MODIFY_STATE;

bool IsMissing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

}  // namespace

HANDLE OpenOrCreateDeviceSemaphore(const std::u16string& name)
{
    HANDLE handle = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, TRUE, name.c_str());
    // Only a missing object leads on to creation; other errors end here with null.
    if (handle != nullptr || !IsMissing(::GetLastError())) {
        if (handle == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) {
            handle = OpenSemaphoreW(kSemaphoreUseRights, TRUE, name.c_str());
        }
        return handle;
    }
    CNullAclAttributes attributes;
    // If another process creates the semaphore in between, this call opens it and leaves its count
    // alone.
    handle = CreateSemaphoreW(attributes.Get(), 1, 1, name.c_str());
    if (handle == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) {
        handle = OpenSemaphoreW(kSemaphoreUseRights, TRUE, name.c_str());
    }
    return handle;
}

HANDLE CreateOrOpenSessionEvent(const std::u16string& name, bool initiallySignalled)
{
    CNullAclAttributes attributes;
    // FALSE makes it auto-reset: one successful wait clears it, which lets LockOldLLDSyncObject
    // treat the event as a hold.
    HANDLE handle = CreateEventW(attributes.Get(), FALSE, initiallySignalled ? TRUE : FALSE, name.c_str());
    if (handle == nullptr && ::GetLastError() == ERROR_ACCESS_DENIED) {
        handle = OpenEventW(kEventUseRights, TRUE, name.c_str());
    }
    return handle;
}

HANDLE OpenOrCreateSessionEvent(const std::u16string& name)
{
    HANDLE handle = OpenEventW(EVENT_ALL_ACCESS, TRUE, name.c_str());
    if (handle != nullptr) return handle;
    if (::GetLastError() == ERROR_ACCESS_DENIED) return OpenEventW(kEventUseRights, TRUE, name.c_str());
    if (!IsMissing(::GetLastError())) return nullptr;
    return CreateOrOpenSessionEvent(name, false);
}
