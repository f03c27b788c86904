/*
 * Checks the arguments of a wait, turns the handles into objects and passes them to
 * WaitForObjects; a single wait is a wait for any of one handle.
 */
#include "platform/sync/waits.h"

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/sync/wait_core.h"

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds)
{
    if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    platform::sync::WaitableList objects;
    if (!platform::sync::ResolveWaitables(handles, count, objects)) return WAIT_FAILED;
    // Compares objects, not handles, so two handles to one object count as duplicates too.
    if (waitAll != FALSE && platform::sync::HasDuplicates(objects)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return WAIT_FAILED;
    }
    return platform::sync::WaitForObjects(objects, waitAll != FALSE, milliseconds, nullptr);
}
