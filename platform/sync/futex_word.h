#pragma once

// Internal: waiting on and waking a 32-bit word in memory that several
// processes map (a shared, not process-private, futex).
#include <chrono>
#include <cstdint>

namespace platform::sync {

std::uint32_t LoadWord(std::uint32_t* word);
// Adds one and returns the new value.
std::uint32_t BumpWord(std::uint32_t* word);
// Sleeps while the word holds expected, at most timeout; may wake early.
void WaitWhileWordIs(std::uint32_t* word, std::uint32_t expected, std::chrono::milliseconds timeout);
void WakeAllOnWord(std::uint32_t* word);

}  // namespace platform::sync
