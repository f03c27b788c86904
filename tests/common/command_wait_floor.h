#pragma once

// The driver's command time-outs held to a floor of real time, for tests
// that run the platform clock fast.
#include "driver/device/usb_device.h"
#include "tests/common/scoped_time_scale.h"

namespace j82test {

// The driver's command time-outs (500 ms and longer) bound one round trip
// to the simulator, real work the clock does not shorten: at a hundredth a
// 5000 ms time-out would last 50 ms, which a loaded machine outlasts. Under
// this floor a wait for a device request lasts at least min(time-out,
// 5000 ms) of real time, so only a request left unanswered times out. The
// drain at open, whose 100 ms reads are meant to time out, keeps the scale,
// as do sleeps, the driver's pauses and every other wait. A test that waits
// for a device time-out turns the floor off for itself
// (ScopedDeviceWaitFloor{0, 0}).
inline constexpr platform::DeviceWaitFloor kCommandWaitFloor{5000, CUSBDevice::kDrainTimeout + 1};

class CommandWaitFloor : public ScopedDeviceWaitFloor {
public:
    CommandWaitFloor() : ScopedDeviceWaitFloor(kCommandWaitFloor.floorMs, kCommandWaitFloor.shortestMs) {}
};

}  // namespace j82test
