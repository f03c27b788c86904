/*
 * Ties a simulated engine, its server and its device tree entry together. The constructor serves
 * first and installs only if that worked, so the tree does not gain a device nobody answers for.
 */
#include "sim/installed_device.h"

#include "platform/base/win_errors.h"
#include "sim/device_installation.h"
#include "sim/endpoint_path.h"

namespace sim {

InstalledDevice::InstalledDevice(const std::string& name, ModelProfile profile, CommandTable commands)
    : m_device(name, std::move(profile), std::move(commands)), m_server(m_device, EndpointPath(name).value_or(""))
{
    if (!IsValidDeviceName(name)) {
        m_status = ERROR_INVALID_NAME;
        return;
    }
    m_status = m_server.Start();
    if (m_status == ERROR_SUCCESS) m_status = InstallSimulatedDevice(name, m_device.Profile(), &m_tree);
}

InstalledDevice::~InstalledDevice() { m_server.Stop(); }

void InstalledDevice::Unplug()
{
    platform::devices::SetDevicePresent(m_tree.instanceId, false);
    m_device.Unplug();
}

void InstalledDevice::Replug()
{
    // The reverse order of Unplug: the tree shows the device as present only while the engine is
    // plugged in.
    m_device.Replug();
    platform::devices::SetDevicePresent(m_tree.instanceId, true);
}

}  // namespace sim
