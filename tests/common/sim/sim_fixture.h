#pragma once

// A simulated device served on its endpoint in the test's system root, and
// command transactions sent the way the driver's transport sends them.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/device_endpoint_client.h"
#include "sim/endpoint_path.h"
#include "sim/engine/command_log.h"
#include "sim/engine/model_profile.h"
#include "sim/engine/simulated_device.h"
#include "sim/sim_server.h"

namespace simtest {

using platform::devices::DeviceEndpointClient;

constexpr DWORD kQuickMs = 5000;  // for what completes at once
constexpr DWORD kStallMs = 100;   // for what must not complete

class ServedDevice {
public:
    explicit ServedDevice(const std::string& name = "scanner0", sim::ModelProfile profile = sim::J82Profile(),
                          sim::CommandTable commands = sim::DefaultCommandTable());

    std::unique_ptr<DeviceEndpointClient> Connect();

    sim::SimulatedDevice device;
    sim::SimServer server;
};

// The vendor request of a second-generation command.
sim::UsbRequestSetup EngineCommandSetup();

using Block12 = std::array<std::uint8_t, 12>;
using Block10 = std::array<std::uint8_t, 10>;

// One command transaction and what each phase gave. A phase runs only when
// the phases before it succeeded (as in the driver's transport).
struct Transaction {
    sim::PipeResult command;
    std::optional<sim::PipeResult> data;    // data-in, when asked for
    std::optional<sim::PipeResult> status;  // when the earlier phases succeeded
    std::uint8_t StatusByte() const;        // 0xFF when no status came
};

Transaction SecondGeneration(DeviceEndpointClient& client, const Block12& block, std::uint32_t dataIn,
                             DWORD timeoutMs = kQuickMs);
Transaction Classic(DeviceEndpointClient& client, const Block10& block, std::uint32_t dataIn,
                    DWORD timeoutMs = kQuickMs);

Block12 InquiryNew(std::uint8_t allocation);
Block12 RequestSenseNew(bool askedByTestUnitReady = false);

std::vector<sim::LogEntry> LogOf(const std::string& device);

}  // namespace simtest
