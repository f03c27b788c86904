/*
 * Runs a start routine on a detached std::thread and presents it as a LocalThread, which the
 * handle and the running thread own together, so either may go first. The new thread publishes its
 * id, runs the routine and then finishes the object, which signals the handle. Id and exit code
 * are written and read under the wait lock.
 */
#include "platform/sync/threads.h"

#include <future>
#include <thread>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/base/win_errors.h"
#include "platform/sync/handle_table.h"
#include "platform/sync/thread_object.h"

using platform::sync::LocalThread;
using platform::sync::ThreadObject;

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE startAddress, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId)
{
    if (startAddress == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((creationFlags & CREATE_SUSPENDED) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto object = std::make_shared<LocalThread>();
    std::promise<DWORD> started;
    std::future<DWORD> startedId = started.get_future();
    try {
        std::thread([object, startAddress, parameter, started = std::move(started)]() mutable {
            const DWORD id = GetCurrentThreadId();
            {
                platform::MutexLock lock(platform::sync::WaitLock());
                object->SetThreadId(id);
            }
            // Comes after the id is stored: CreateThread blocks on this future, so the handle it
            // returns already has its id and GetThreadId does not see the initial 0.
            started.set_value(id);
            const DWORD exitCode = startAddress(parameter);
            // Taken only once the routine has returned; held during it, the lock would block the
            // routine's own waits and those of other threads.
            platform::MutexLock lock(platform::sync::WaitLock());
            object->Finish(exitCode);
        }).detach();
    } catch (...) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Waits for the thread to start, not for its routine to end.
    const DWORD id = startedId.get();
    if (threadId != nullptr) *threadId = id;
    return platform::sync::InsertHandle(std::move(object));
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode)
{
    if (exitCode == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // The caller is itself still running, so the answer needs neither a table lookup nor the lock.
    if (thread == platform::sync::CurrentThreadPseudoHandle()) {
        *exitCode = STILL_ACTIVE;
        return TRUE;
    }
    auto object = platform::sync::ObjectAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    platform::MutexLock lock(platform::sync::WaitLock());
    *exitCode = object->ExitCode();
    return TRUE;
}

DWORD GetThreadId(HANDLE thread)
{
    if (thread == platform::sync::CurrentThreadPseudoHandle()) return GetCurrentThreadId();
    auto object = platform::sync::ObjectAs<ThreadObject>(thread);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    platform::MutexLock lock(platform::sync::WaitLock());
    return object->ThreadId();
}
