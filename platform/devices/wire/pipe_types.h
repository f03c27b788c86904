#pragma once

// Types shared by a device endpoint's client and its server: what one pipe
// operation of the USB still-image driver carries and what it returns.
#include <cstdint>
#include <vector>

#include "platform/base/win_types.h"

namespace platform::devices {

using RequestId = std::uint64_t;

// The setup fields of a vendor (control) request: the request record of the
// still-image driver without its data pointer. For a host-to-device request
// the data travels with it (exactly `length` bytes); for a device-to-host
// request `length` is how many bytes the host takes.
struct UsbRequestSetup {
    std::uint32_t value = 0;   // the setup packet's value (the record's offset field)
    std::uint32_t index = 0;   // the setup packet's index
    std::uint32_t length = 0;  // the setup packet's length
    std::uint8_t request = 0;
    std::uint8_t requestType = 0;
    bool directionIn = false;
};

// The outcome of one pipe operation. error is a Win32 error (0 success,
// 995 cancelled, 1167 unplugged, ...); transferred is the number of bytes the
// operation moved; data holds what came back (bulk-in, device-to-host vendor
// request, device event).
struct PipeResult {
    DWORD error = 0;
    std::uint32_t transferred = 0;
    std::vector<std::uint8_t> data;
    // A request that received into a buffer of its own (the endpoint's
    // client): how many bytes it placed there; data then stays empty.
    std::uint32_t placed = 0;
};

}  // namespace platform::devices
