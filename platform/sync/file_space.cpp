/*
 * Allocates a file's blocks and turns the outcome into a Windows error code.
 */
#include "platform/sync/file_space.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "platform/base/win_errors.h"

namespace platform::sync {

DWORD ReserveFileSpace(int fd, std::uint64_t size)
{
    // A size above off_t's maximum would not survive the cast below, so it is refused first.
    if (size > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return ERROR_NOT_ENOUGH_MEMORY;
    int error = posix_fallocate(fd, 0, static_cast<off_t>(size));
    // posix_fallocate returns its error instead of setting errno. A second EINTR ends as
    // ERROR_GEN_FAILURE.
    if (error == EINTR) error = posix_fallocate(fd, 0, static_cast<off_t>(size));
    switch (error) {
    case 0: return 0;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EFBIG:
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EACCES:
    case EPERM:
    case EBADF: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
    }
}

}  // namespace platform::sync
