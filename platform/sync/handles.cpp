/*
 * Closes and compares handles through the handle table, and hands out the two pseudo handles,
 * which are constants without an entry there.
 */
#include "platform/sync/handles.h"

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/sync/handle_table.h"

BOOL CloseHandle(HANDLE handle)
{
    // Without this test a pseudo handle would reach RemoveHandle, which finds no entry for it, and
    // the close would fail.
    if (handle == platform::sync::CurrentProcessPseudoHandle() ||
        handle == platform::sync::CurrentThreadPseudoHandle()) {
        return TRUE;
    }
    if (!platform::sync::RemoveHandle(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

HANDLE GetCurrentProcess() { return platform::sync::CurrentProcessPseudoHandle(); }

HANDLE GetCurrentThread() { return platform::sync::CurrentThreadPseudoHandle(); }

BOOL CompareObjectHandles(HANDLE firstObjectHandle, HANDLE secondObjectHandle)
{
    // A process holds one stand-in per kernel object, whichever handle
    // opened it.
    const auto first = platform::sync::ObjectOf(firstObjectHandle);
    const auto second = platform::sync::ObjectOf(secondObjectHandle);
    // Two unknown handles both look up as null; the null test keeps them from comparing equal.
    return first != nullptr && first == second ? TRUE : FALSE;
}
