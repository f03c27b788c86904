#pragma once

// Tests may keep a floor of real time under the time-outs of device
// requests: a wait that a pending device request's event ends (the
// OVERLAPPED event of a request on a device file), or a blocking request
// of the device endpoint client (the open of a device file among them),
// with a time-out of at least shortestMs, lasts at least min(time-out, floorMs) of real time,
// whatever the clock's scale (clock.h). A scaled clock shortens a command's
// time-out below the real time a loaded machine may need to answer it;
// above the floor only a request that is really left unanswered times out,
// while sleeps, tick counts and every other wait keep the scale. Off
// (floorMs 0) unless a test sets it; at a scale of 1 or more it changes
// nothing.
#include <chrono>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform {

struct DeviceWaitFloor {
    DWORD floorMs = 0;
    DWORD shortestMs = 0;
};

// Returns the floor it replaces.
J82_PLATFORM_API DeviceWaitFloor SetDeviceWaitFloor(DeviceWaitFloor floor);
// The real time a wait for a device request with a time-out of ms lasts at
// least: zero when no floor applies (none set, INFINITE, shorter than
// shortestMs).
J82_PLATFORM_API std::chrono::nanoseconds DeviceWaitFloorFor(DWORD ms);
// The deadline of a blocking device request (the open of a device file, a
// call of the device endpoint client) with a time-out of ms: the scaled
// deadline, or the floor's when that is later.
J82_PLATFORM_API std::chrono::steady_clock::time_point DeviceRequestDeadline(DWORD ms);

}  // namespace platform
