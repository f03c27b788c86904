#pragma once

// Types shared by the simulated device and its server: the pipes and
// channels of the device, what one pipe operation carries and returns (the
// wire protocol's types, platform/devices/wire/pipe_types.h) and the
// completion the device hands to its server.
#include <array>
#include <cstdint>

#include "platform/devices/wire/pipe_types.h"

namespace sim {

using platform::devices::PipeResult;
using platform::devices::RequestId;
using platform::devices::UsbRequestSetup;

using ConnectionId = std::uint64_t;

// Pipe numbers as the still-image driver's reset and cancel requests take
// them. Only the two bulk pipes can be reset or cancelled.
constexpr std::uint32_t kReadPipe = 1;   // bulk-in, device to host
constexpr std::uint32_t kWritePipe = 2;  // bulk-out, host to device
// Labels of the other two channels in the command log (not valid pipe numbers
// for reset or cancel).
constexpr std::uint32_t kControlChannel = 0;  // vendor requests
constexpr std::uint32_t kEventChannel = 3;    // device-event waits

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

// A completed request of one connection, as the device hands it to its server.
struct PipeCompletion {
    ConnectionId connection = 0;
    RequestId request = 0;
    PipeResult result;
};

}  // namespace sim
