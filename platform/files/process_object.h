#pragma once

// Internal: a process as a kernel object, signalled when it has ended.
#include <sys/types.h>

#include <memory>

#include "platform/base/win_errors.h"
#include "platform/sync/thread_object.h"

namespace platform::files {

class ProcessObject : public sync::WaitableObject {
public:
    // pid 0 stands for this process, which never ends while it waits.
    explicit ProcessObject(pid_t pid) : m_pid(pid) {}

    bool IsSignalled() const override { return m_ended; }
    // Brings the ended mark up to date where it is not pushed by a watcher.
    virtual void Refresh() {}

    // All with the wait lock held.
    pid_t Pid() const { return m_pid; }
    bool IsSelf() const { return m_pid == 0; }
    bool Ended() const { return m_ended; }
    DWORD ExitCode() const { return m_ended ? m_exitCode : STILL_ACTIVE; }
    void End(DWORD exitCode)
    {
        m_exitCode = exitCode;
        m_ended = true;
        NotifyWaiters();
    }
    // Set before the kill, so the exit code is the one asked for.
    void SetTerminationCode(DWORD exitCode)
    {
        m_terminated = true;
        m_terminationCode = exitCode;
    }
    bool Terminated() const { return m_terminated; }
    DWORD TerminationCode() const { return m_terminationCode; }

private:
    const pid_t m_pid;
    bool m_ended = false;
    DWORD m_exitCode = 0;
    bool m_terminated = false;
    DWORD m_terminationCode = 0;
};

// The primary thread of a started process: it ends with the process.
class ProcessMainThread : public sync::ThreadObject {
public:
    explicit ProcessMainThread(std::shared_ptr<ProcessObject> process) : m_process(std::move(process)) {}
    bool IsSignalled() const override { return m_process->IsSignalled(); }
    void Subscribe(sync::Waiter* waiter) override { m_process->Subscribe(waiter); }
    void Unsubscribe(sync::Waiter* waiter) override { m_process->Unsubscribe(waiter); }
    DWORD ExitCode() const override { return m_process->ExitCode(); }
    DWORD ThreadId() const override { return static_cast<DWORD>(m_process->Pid()); }

private:
    std::shared_ptr<ProcessObject> m_process;
};

}  // namespace platform::files
