#pragma once

// A simulated device served on a thread of this process and installed in the
// system root's device tree, as the device stand-in and the driver's tests
// use it: CreateFileW on its interface path reaches this engine. Unplugging
// and replugging act on the engine and on the tree together.
#include <memory>
#include <string>

#include "platform/devices/device_tree.h"
#include "sim/engine/model_profile.h"
#include "sim/engine/simulated_device.h"
#include "sim/sim_server.h"

namespace sim {

class InstalledDevice {
public:
    explicit InstalledDevice(const std::string& name = "scanner0", ModelProfile profile = J82Profile(),
                             CommandTable commands = DefaultCommandTable());
    ~InstalledDevice();
    InstalledDevice(const InstalledDevice&) = delete;
    InstalledDevice& operator=(const InstalledDevice&) = delete;

    // 0 once it serves and is installed; else the error of the step that failed.
    DWORD Status() const { return m_status; }
    SimulatedDevice& Engine() { return m_device; }
    const SimulatedDevice& Engine() const { return m_device; }
    const platform::devices::InstalledDevice& Tree() const { return m_tree; }
    const std::u16string& InterfacePath() const { return m_tree.interfacePath; }

    void Unplug();
    void Replug();

private:
    SimulatedDevice m_device;
    SimServer m_server;
    platform::devices::InstalledDevice m_tree;
    DWORD m_status = 0;
};

}  // namespace sim
