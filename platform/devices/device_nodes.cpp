/*
 * Numbers device instance ids for the process and builds the registry paths of a device.
 * DeviceNodeOf hands out the numbers and InstanceIdOfNode turns them back, both over one locked
 * table that only grows, so a node stays valid once given. The other functions keep no state and,
 * where they need the registry, read it anew on each call.
 */
#include "platform/devices/device_nodes.h"

#include <map>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"
#include "platform/devices/device_registry.h"

namespace platform::devices {

namespace {

struct NodeTable {
    // Guards the nodes both ways; held only to look one up or add one.
    platform::Mutex lock;
    std::map<std::u16string, DEVINST> byInstance J82_GUARDED_BY(lock);  // folded instance id -> node
    std::vector<std::u16string> instances J82_GUARDED_BY(lock);         // node - 1 -> instance id as first seen
};

NodeTable& Nodes()
{
    static auto* table = new NodeTable();  // lives to process end
    return *table;
}

}  // namespace

DEVINST DeviceNodeOf(std::u16string_view instanceId)
{
    NodeTable& t = Nodes();
    platform::MutexLock lock(t.lock);
    // The number is computed before the list grows: the first id gets 1 and lands at index 0, the
    // next gets 2. A known id leaves the map unchanged and returns its old node, and the list
    // keeps the spelling first seen.
    const auto [it, added] = t.byInstance.emplace(FoldCase(instanceId), static_cast<DEVINST>(t.instances.size() + 1));
    if (added) t.instances.emplace_back(instanceId);
    return it->second;
}

std::optional<std::u16string> InstanceIdOfNode(DEVINST node)
{
    NodeTable& t = Nodes();
    platform::MutexLock lock(t.lock);
    if (node == 0 || node > t.instances.size()) return std::nullopt;
    return t.instances[node - 1];
}

std::u16string DeviceNodeKeyPath(std::u16string_view instanceId)
{
    return std::u16string(kEnumKeyPath) + u"\\" + std::u16string(instanceId);
}

std::u16string HardwareKeyPath(std::u16string_view instanceId)
{
    return DeviceNodeKeyPath(instanceId) + u"\\Device Parameters";
}

std::optional<std::u16string> DriverKeyPath(std::u16string_view instanceId)
{
    const RegistryKey node = RegistryKey::OpenMachine(DeviceNodeKeyPath(instanceId));
    if (!node) return std::nullopt;
    const auto driver = node.ReadString(u"Driver");
    // Driver holds a path relative to the Class key, such as {class GUID}\0001, as
    // InstallUsbDevice writes it.
    if (!driver || driver->empty()) return std::nullopt;
    return std::u16string(kClassKeyPath) + u"\\" + *driver;
}

bool IsDeviceInstalled(std::u16string_view instanceId)
{
    return static_cast<bool>(RegistryKey::OpenMachine(DeviceNodeKeyPath(instanceId)));
}

bool IsDevicePresent(std::u16string_view instanceId)
{
    const RegistryKey simulator = RegistryKey::OpenMachine(DeviceNodeKeyPath(instanceId) + u"\\Simulator");
    return simulator && simulator.ReadDword(u"Present").value_or(0) != 0;
}

}  // namespace platform::devices
