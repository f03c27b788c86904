#pragma once

// Internal: a process of the host as the shared tables of the system root
// know it: its id and when it started, so that a later process with a
// recycled id is not taken for it.
#include <cstdint>
#include <optional>

#include "platform/base/export.h"

namespace platform::sync {

struct ProcessIdentity {
    std::uint32_t pid = 0;
    std::uint64_t startTime = 0;  // clock ticks after boot
};

ProcessIdentity CurrentProcessIdentity();

// When the process started; nothing when it has ended (an unreaped zombie
// has ended too).
J82_PLATFORM_API std::optional<std::uint64_t> StartTimeOf(std::uint32_t pid);

// The process still runs and is the one that started at startTime.
bool IsRunning(const ProcessIdentity& process);

}  // namespace platform::sync
