/*
 * Reads and bumps a shared 32-bit word atomically, and makes the futex calls that sleep on it and
 * wake its sleepers.
 */
#include "platform/sync/futex_word.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <ctime>

namespace platform::sync {

std::uint32_t LoadWord(std::uint32_t* word) { return std::atomic_ref<std::uint32_t>(*word).load(); }

std::uint32_t BumpWord(std::uint32_t* word) { return std::atomic_ref<std::uint32_t>(*word).fetch_add(1) + 1; }

void WaitWhileWordIs(std::uint32_t* word, std::uint32_t expected, std::chrono::milliseconds timeout)
{
    timespec relative{};
    // The timeout is relative: 1500 ms becomes 1 s and 500000000 ns.
    relative.tv_sec = static_cast<time_t>(timeout.count() / 1000);
    relative.tv_nsec = static_cast<long>((timeout.count() % 1000) * 1000000);
    // The kernel compares the word with expected before sleeping, so a bump made since the
    // caller's load is not missed. The result is dropped; callers load the word again.
    syscall(SYS_futex, word, FUTEX_WAIT, expected, &relative, nullptr, 0);
}

void WakeAllOnWord(std::uint32_t* word) { syscall(SYS_futex, word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

}  // namespace platform::sync
