#pragma once

// The disk space of a file that is mapped into memory, reserved up front: a
// page of a sparse file that the file system cannot back faults the process
// that touches it (SIGBUS), so a file that does not fit is refused when it is
// made, with the error of the cause.
#include <cstdint>

#include "platform/base/win_types.h"

namespace platform::sync {

// Makes the file `size` bytes long with all its blocks allocated. 0, or
// ERROR_DISK_FULL (the file system is full or over quota),
// ERROR_NOT_ENOUGH_MEMORY (larger than a file may be), ERROR_ACCESS_DENIED,
// ERROR_GEN_FAILURE.
DWORD ReserveFileSpace(int fd, std::uint64_t size);

}  // namespace platform::sync
