#include "platform/base/process_info.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The calling thread's id, read from the kernel once per thread (0 until
// then). A forked child's one thread has an id of its own: the child
// forgets the id its thread inherited.
thread_local DWORD t_threadId = 0;

void ForgetThreadIdInChild() { t_threadId = 0; }

void WatchForks()
{
    static const bool watching = pthread_atfork(nullptr, nullptr, ForgetThreadIdInChild) == 0;
    (void)watching;
}

}  // namespace

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }

DWORD GetCurrentThreadId()
{
    if (t_threadId == 0) {
        WatchForks();
        t_threadId = static_cast<DWORD>(syscall(SYS_gettid));
    }
    return t_threadId;
}
