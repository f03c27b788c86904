#pragma once

// g_csEngineCommand: the process-wide lock held around every command
// transaction of every CEngineInterface (re-entrant for its owner, so the
// automatic REQUEST SENSE runs inside the lock of the command that needs
// it). Made once, at its first use, and kept until the library is unloaded
// with no command running (or to process end), so its creation and its end
// race with nothing. The device waits inside a transaction serve the
// thread's messages and calls (in the HAL service, the next client's call),
// which may run a command of their own inside: the lock admits its owner
// again, and every other thread waits for the transaction's end.
#include "platform/base/mutex.h"

platform::RecursiveMutex& EngineCommandLock();

// At the library's unload, when no engine object can send a command any
// more: frees the lock. Nothing calls EngineCommandLock afterwards.
void ReleaseEngineCommandLock();

class J82_SCOPED_CAPABILITY EngineCommandGuard {
public:
    EngineCommandGuard() J82_ACQUIRE(EngineCommandLock()) { EngineCommandLock().lock(); }
    ~EngineCommandGuard() J82_RELEASE() { EngineCommandLock().unlock(); }
    EngineCommandGuard(const EngineCommandGuard&) = delete;
    EngineCommandGuard& operator=(const EngineCommandGuard&) = delete;
};
