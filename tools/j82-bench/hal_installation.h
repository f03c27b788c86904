#pragma once

// The HAL layers installed in the benchmark's system root as an
// installation leaves them: the driver in the driver folder, J82HQ as
// instance 0 of the scanner's device key (registered by its "RegServer"
// switch, so that COM starts it as a local server), the raster-buffer components and
// J82IP registered by their own DllRegisterServer, all from the folder of
// this program.
#include <string>

#include "platform/windows.h"
#include "tools/j82-bench/simulator_process.h"

namespace j82bench {

class HalInstallation {
public:
    HalInstallation() = default;
    ~HalInstallation();
    HalInstallation(const HalInstallation&) = delete;
    HalInstallation& operator=(const HalInstallation&) = delete;

    // False with the reason when a step fails.
    bool Install(const SimulatorProcess& device, std::string& error);

private:
    HMODULE m_rasterBuffers = nullptr;
    HMODULE m_inProc = nullptr;
};

}  // namespace j82bench
