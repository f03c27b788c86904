#include "platform/sync/robust_mutex.h"

#include <cerrno>
#include <ctime>

namespace platform::sync {

bool InitRobustMutex(pthread_mutex_t* mutex)
{
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return false;
    // Error-checking, so that a thread taking it twice fails instead of
    // hanging.
    const bool ok = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK) == 0 &&
                    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED) == 0 &&
                    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST) == 0 &&
                    pthread_mutex_init(mutex, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return ok;
}

RobustLock LockRobustMutex(pthread_mutex_t* mutex, std::chrono::milliseconds bound)
{
    // First without blocking: most takes find it free, and a holder that
    // died is found here (the one way the thread sanitizer also understands
    // a take after an owner died).
    int rc = pthread_mutex_trylock(mutex);
    if (rc == EBUSY) {
        // The timed lock counts on the wall clock; the bound is a safety net
        // against a holder that hangs, not a wait of the system's.
        timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        const auto ms = bound.count();
        deadline.tv_sec += static_cast<time_t>(ms / 1000);
        deadline.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        do {
            rc = pthread_mutex_timedlock(mutex, &deadline);
        } while (rc == EINTR);
    }
    if (rc == 0) return RobustLock::Locked;
    if (rc == EOWNERDEAD) {
        if (pthread_mutex_consistent(mutex) != 0) {
            pthread_mutex_unlock(mutex);
            return RobustLock::Failed;
        }
        return RobustLock::LockedAfterOwnerDied;
    }
    return RobustLock::Failed;
}

void UnlockRobustMutex(pthread_mutex_t* mutex) { pthread_mutex_unlock(mutex); }

}  // namespace platform::sync
