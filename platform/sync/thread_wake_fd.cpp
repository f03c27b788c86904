/*
 * Gives each thread an eventfd through which others can end its poll. Writes add to one counter
 * and a single read resets it, so many signals collapse into one wake.
 */
#include "platform/sync/thread_wake_fd.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace platform::sync {

namespace {

class OwnWakeFd {
public:
    // Non-blocking, so that a drain with no signal pending returns at once instead of hanging.
    OwnWakeFd() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~OwnWakeFd()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    OwnWakeFd(const OwnWakeFd&) = delete;
    OwnWakeFd& operator=(const OwnWakeFd&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

}  // namespace

int ThreadWakeFd()
{
    thread_local OwnWakeFd own;
    return own.Get();
}

void SignalWakeFd(int fd)
{
    const std::uint64_t one = 1;
    // A full counter (never reached) or an interrupted write still leaves
    // the descriptor readable.
    while (::write(fd, &one, sizeof(one)) < 0 && errno == EINTR) {
    }
}

void DrainWakeFd(int fd)
{
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof(count)) < 0 && errno == EINTR) {
    }
}

}  // namespace platform::sync
