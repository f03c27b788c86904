#pragma once

// Internal: a mutex that several processes share in a mapped file, and that
// survives the death of a process that held it: the next locker is told,
// marks it consistent and repairs what the dead holder may have left half
// done.
#include <pthread.h>

#include <chrono>

namespace platform::sync {

bool InitRobustMutex(pthread_mutex_t* mutex);

enum class RobustLock {
    Locked,
    // Locked after the holder died; the caller repairs the guarded state.
    LockedAfterOwnerDied,
    // Not had within the bound (or the mutex is beyond repair).
    Failed,
};

RobustLock LockRobustMutex(pthread_mutex_t* mutex, std::chrono::milliseconds bound);
void UnlockRobustMutex(pthread_mutex_t* mutex);

}  // namespace platform::sync
