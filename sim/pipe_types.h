#pragma once

// Types shared by the simulated device, its server and the client: what one
// pipe operation of the USB still-image driver carries and what it returns.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/base/win_types.h"

namespace sim {

using ConnectionId = std::uint64_t;
using RequestId = std::uint64_t;

// Pipe numbers as the still-image driver's reset and cancel requests take
// them. Only the two bulk pipes can be reset or cancelled.
constexpr std::uint32_t kReadPipe = 1;   // bulk-in, device to host
constexpr std::uint32_t kWritePipe = 2;  // bulk-out, host to device
// Labels of the other two channels in the command log (not valid pipe numbers
// for reset or cancel).
constexpr std::uint32_t kControlChannel = 0;  // vendor requests
constexpr std::uint32_t kEventChannel = 3;    // device-event waits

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

// The command request of the engine's second generation: vendor request 4,
// host to device, device recipient, value 0, index 0, carrying the 12-byte
// command block.
constexpr std::uint8_t kEngineCommandRequest = 4;
constexpr std::uint8_t kVendorHostToDevice = 0x40;
constexpr std::uint32_t kSecondGenerationBlockSize = 12;
constexpr std::uint32_t kClassicBlockSize = 10;

// One device event as the device-event wait returns it.
constexpr std::size_t kDeviceEventSize = 16;
using DeviceEvent = std::array<std::uint8_t, kDeviceEventSize>;

// The outcome of one pipe operation. error is a Win32 error (0 success,
// 995 cancelled, 1167 unplugged, ...); transferred is the number of bytes the
// operation moved; data holds what came back (bulk-in, device-to-host vendor
// request, device event).
struct PipeResult {
    DWORD error = 0;
    std::uint32_t transferred = 0;
    std::vector<std::uint8_t> data;
};

// A completed request of one connection, as the device hands it to its server.
struct PipeCompletion {
    ConnectionId connection = 0;
    RequestId request = 0;
    PipeResult result;
};

}  // namespace sim
