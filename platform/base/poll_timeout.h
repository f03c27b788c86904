#pragma once

// The timeout argument of poll(2) for a steady-clock deadline: -1 for none
// (time_point::max()), 0 once it has passed, else the milliseconds left,
// rounded up so that a wait never wakes just before its deadline.
#include <chrono>

namespace platform {

inline int PollTimeoutUntil(std::chrono::steady_clock::time_point deadline)
{
    if (deadline == std::chrono::steady_clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return 0;
    return left > (1 << 30) ? (1 << 30) : static_cast<int>(left);
}

}  // namespace platform
