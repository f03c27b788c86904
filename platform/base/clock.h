#pragma once

// The platform clock. Every wait, sleep and tick count goes through it.
// J82_TIMESCALE (default 1) scales it: at 0.01 a 10000 ms wait lasts 100 ms
// and tick counts run 100 times faster, so the system's own arithmetic on
// times is unchanged. INFINITE stays infinite.
#include <chrono>
#include <optional>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform {

J82_PLATFORM_API double TimeScale();
// Tests may change the scale of their own process.
J82_PLATFORM_API void SetTimeScale(double scale);
// The real duration of a wait of ms milliseconds; nanoseconds::max() for INFINITE.
J82_PLATFORM_API std::chrono::nanoseconds ScaledWait(DWORD ms);
// A steady deadline ms scaled milliseconds from now; max() for INFINITE.
J82_PLATFORM_API std::chrono::steady_clock::time_point DeadlineAfter(DWORD ms);

// The wall clock: real time unless a test pinned it.
J82_PLATFORM_API std::chrono::system_clock::time_point WallClockNow();
J82_PLATFORM_API void SetWallClockOverride(std::optional<std::chrono::system_clock::time_point> pinned);

}  // namespace platform

extern "C" {
J82_PLATFORM_API DWORD GetTickCount();
J82_PLATFORM_API ULONGLONG GetTickCount64();
J82_PLATFORM_API void Sleep(DWORD milliseconds);
}
