/*
 * Derives waits, deadlines and tick counts from the steady clock and one process-wide scale, while
 * wall time comes from the system clock or a pinned value and is never scaled. Waits are
 * multiplied by the scale and ticks divided by it, so the two stay consistent. The scale and the
 * device floor are atomics; the pinned time has its own mutex.
 */
#include "platform/base/clock.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <thread>

#include "platform/base/device_wait_floor.h"
#include "platform/base/mutex.h"

namespace platform {

namespace {

std::atomic<double>& ScaleSlot()
{
    // The environment is read once, at first use. Text that does not parse gives 0 from strtod and
    // so falls back to 1.0, as a negative scale does.
    static std::atomic<double> scale = [] {
        const char* text = std::getenv("J82_TIMESCALE");
        double v = text != nullptr ? std::strtod(text, nullptr) : 1.0;
        return v > 0.0 ? v : 1.0;
    }();
    return scale;
}

// The device wait floor, both halves in one word: floorMs in the high 32
// bits, shortestMs in the low ones.
std::atomic<std::uint64_t> g_deviceWaitFloor{0};

const std::chrono::steady_clock::time_point g_start = std::chrono::steady_clock::now();

// Guards the pinned wall time; held only to read or set it.
platform::Mutex g_wallMutex;
std::optional<std::chrono::system_clock::time_point> g_pinnedWall J82_GUARDED_BY(g_wallMutex);

}  // namespace

double TimeScale() { return ScaleSlot().load(); }

void SetTimeScale(double scale) { ScaleSlot().store(scale > 0.0 ? scale : 1.0); }

std::chrono::nanoseconds ScaledWait(DWORD ms)
{
    if (ms == INFINITE) return std::chrono::nanoseconds::max();
    const double ns = static_cast<double>(ms) * 1e6 * TimeScale();
    return std::chrono::nanoseconds(static_cast<long long>(ns));
}

std::chrono::steady_clock::time_point DeadlineAfter(DWORD ms)
{
    // Handled apart because adding the maximum duration to the current time would overflow.
    if (ms == INFINITE) return std::chrono::steady_clock::time_point::max();
    return std::chrono::steady_clock::now() + ScaledWait(ms);
}

DeviceWaitFloor SetDeviceWaitFloor(DeviceWaitFloor floor)
{
    // One exchange replaces both halves, so a reader never pairs a new floorMs with an old
    // shortestMs.
    const std::uint64_t word = (static_cast<std::uint64_t>(floor.floorMs) << 32) | floor.shortestMs;
    const std::uint64_t old = g_deviceWaitFloor.exchange(word);
    return DeviceWaitFloor{static_cast<DWORD>(old >> 32), static_cast<DWORD>(old)};
}

std::chrono::nanoseconds DeviceWaitFloorFor(DWORD ms)
{
    const std::uint64_t word = g_deviceWaitFloor.load();
    const auto floorMs = static_cast<DWORD>(word >> 32);
    const auto shortestMs = static_cast<DWORD>(word);
    if (floorMs == 0 || ms == INFINITE || ms < shortestMs) return std::chrono::nanoseconds::zero();
    // With floorMs 2000 and shortestMs 500, a time-out of 5000 gets 2000 ms, one of 1000 gets 1000
    // ms and one of 100 gets none.
    return std::chrono::milliseconds(std::min(ms, floorMs));
}

std::chrono::steady_clock::time_point DeviceRequestDeadline(DWORD ms)
{
    const auto now = std::chrono::steady_clock::now();
    return std::max(DeadlineAfter(ms), now + DeviceWaitFloorFor(ms));
}

std::chrono::system_clock::time_point WallClockNow()
{
    platform::MutexLock lock(g_wallMutex);
    if (g_pinnedWall) return *g_pinnedWall;
    return std::chrono::system_clock::now();
}

void SetWallClockOverride(std::optional<std::chrono::system_clock::time_point> pinned)
{
    platform::MutexLock lock(g_wallMutex);
    g_pinnedWall = pinned;
}

}  // namespace platform

ULONGLONG GetTickCount64()
{
    const auto real = std::chrono::steady_clock::now() - platform::g_start;
    // All the time since g_start is divided by the current scale, so changing the scale makes the
    // count jump: one real second reads 1000 at scale 1 and 100000 at 0.01.
    const double ms = std::chrono::duration<double, std::milli>(real).count() / platform::TimeScale();
    return static_cast<ULONGLONG>(ms);
}

// Keeps the low 32 bits, so the count wraps to 0 after 4294967295.
DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

void Sleep(DWORD milliseconds)
{
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(platform::ScaledWait(milliseconds));
}
