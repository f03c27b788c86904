#pragma once

// Runs a test on a faster platform clock and puts the old scale back; keeps
// a floor of real time under the time-outs of device requests and puts the
// old floor back.
#include "platform/base/device_wait_floor.h"
#include "platform/windows.h"

namespace j82test {

class ScopedTimeScale {
public:
    explicit ScopedTimeScale(double scale) : m_saved(platform::TimeScale()) { platform::SetTimeScale(scale); }
    ~ScopedTimeScale() { platform::SetTimeScale(m_saved); }
    ScopedTimeScale(const ScopedTimeScale&) = delete;
    ScopedTimeScale& operator=(const ScopedTimeScale&) = delete;

private:
    double m_saved;
};

// A wait on the platform clock that lasts `ms` of real time at the clock's
// present scale (never INFINITE).
inline DWORD RealTimeWait(DWORD ms)
{
    const double scaled = ms / platform::TimeScale();
    return scaled < static_cast<double>(INFINITE - 1) ? static_cast<DWORD>(scaled) : INFINITE - 1;
}

// While it lives, a wait for a pending device request with a time-out of at
// least shortestMs lasts at least min(time-out, floorMs) of real time,
// whatever the scale (platform/base/clock.h). { 0, 0 } turns the floor off,
// for a test that waits for such a time-out to fire.
class ScopedDeviceWaitFloor {
public:
    ScopedDeviceWaitFloor(DWORD floorMs, DWORD shortestMs)
        : m_saved(platform::SetDeviceWaitFloor(platform::DeviceWaitFloor{floorMs, shortestMs}))
    {
    }
    ~ScopedDeviceWaitFloor() { platform::SetDeviceWaitFloor(m_saved); }
    ScopedDeviceWaitFloor(const ScopedDeviceWaitFloor&) = delete;
    ScopedDeviceWaitFloor& operator=(const ScopedDeviceWaitFloor&) = delete;

private:
    platform::DeviceWaitFloor m_saved;
};

}  // namespace j82test
