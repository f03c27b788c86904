/*
 * Stores the USB place of each device in the registry and derives controllers, hubs and port
 * contents from those places. SetUsbPlace writes the values, PlacedDevices reads them back, and
 * the lookups each scan the registry anew, so a change is seen by the next call. Hubs have no
 * entry of their own: one exists while a present device hangs somewhere below it. A controller
 * needs just an installed device with a place, present or not.
 */
#include "platform/devices/usb_topology.h"

#include <algorithm>

#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/devices/device_registry.h"
#include "platform/registry/registry.h"

namespace platform::devices {

namespace {

const std::u16string kUsbEnumKey = u"SYSTEM\\CurrentControlSet\\Enum\\USB";
constexpr const char16_t* kHubInterface = u"#{f18a0e88-c30c-11d0-8815-00a0c906bed8}";

// Absent devices are listed too, because they still keep their controller in existence; the port
// and hub lookups skip them by this flag.
struct PlacedDevice {
    UsbPlace place;
    bool present = false;
    UsbPortContents contents;
};

// One character that is no hex digit makes the whole result 0. Callers pass four digits, which
// exactly fill the WORD.
WORD HexWord(std::u16string_view text)
{
    WORD value = 0;
    for (const char16_t c : text) {
        // Setting bit 0x20 folds upper case to lower: 'F' (0x46) becomes 'f' (0x66), which gives
        // 15.
        const int digit = c >= u'0' && c <= u'9'                     ? c - u'0'
                          : (c | 0x20) >= u'a' && (c | 0x20) <= u'f' ? (c | 0x20) - u'a' + 10
                                                                     : -1;
        if (digit < 0) return 0;
        value = static_cast<WORD>(value << 4 | digit);
    }
    return value;
}

// The place of a device node; nothing when it has none.
std::optional<UsbPlace> ReadPlace(const RegistryKey& simulator)
{
    const auto controller = simulator.ReadDword(u"UsbController");
    const auto port = simulator.ReadDword(u"UsbPort");
    // Controller and port are both required. The limit of 9 keeps the controller a single digit in
    // device names.
    if (!controller || !port || *controller > 9) return std::nullopt;
    UsbPlace place;
    place.controller = static_cast<int>(*controller);
    place.port = static_cast<BYTE>(*port);
    BYTE hubs[16] = {};
    // Goes in as the capacity and comes back as the number of bytes read, one per hub. A missing
    // value, another type or more than 16 bytes leaves the list empty, which means the root hub.
    DWORD size = sizeof hubs;
    DWORD type = 0;
    if (RegQueryValueExW(simulator.Get(), u"UsbHubPorts", nullptr, &type, hubs, &size) == ERROR_SUCCESS &&
        type == REG_BINARY) {
        place.hubPorts.assign(hubs, hubs + size);
    }
    return place;
}

// Every installed USB device that has a place.
std::vector<PlacedDevice> PlacedDevices()
{
    std::vector<PlacedDevice> devices;
    const RegistryKey usb = RegistryKey::OpenMachine(kUsbEnumKey);
    if (!usb) return devices;
    for (const std::u16string& ids : usb.SubkeyNames()) {
        // VID_VVVV&PID_PPPP
        if (ids.size() != 17 || !EqualNoCase(ids.substr(0, 4), u"VID_") || !EqualNoCase(ids.substr(8, 5), u"&PID_")) {
            continue;
        }
        const RegistryKey idsKey = RegistryKey::OpenMachine(kUsbEnumKey + u"\\" + ids);
        for (const std::u16string& instance : idsKey.SubkeyNames()) {
            const std::u16string nodePath = kUsbEnumKey + u"\\" + ids + u"\\" + instance;
            const RegistryKey node = RegistryKey::OpenMachine(nodePath);
            const RegistryKey simulator = RegistryKey::OpenMachine(nodePath + u"\\Simulator");
            if (!node || !simulator) continue;
            const std::optional<UsbPlace> place = ReadPlace(simulator);
            if (!place) continue;
            PlacedDevice device;
            device.place = *place;
            // A device without the Present value counts as absent.
            device.present = simulator.ReadDword(u"Present").value_or(0) != 0;
            device.contents.kind = UsbPortContents::Kind::Device;
            // In "VID_05E3&PID_0608" the vendor digits start at 4 and the product digits at 13;
            // the length check above guarantees both ranges.
            device.contents.vendorId = HexWord(ids.substr(4, 4));
            device.contents.productId = HexWord(ids.substr(13, 4));
            device.contents.serialNumber = instance;
            device.contents.driverKeyName = node.ReadString(u"Driver").value_or(u"");
            devices.push_back(std::move(device));
        }
    }
    return devices;
}

// A list is also a prefix of itself, which UsbPortOf needs for a device plugged straight into the
// hub it asks about. The size test comes first so that equal cannot read past the end of whole.
bool StartsWith(const std::vector<BYTE>& whole, const std::vector<BYTE>& prefix)
{
    return whole.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), whole.begin());
}

}  // namespace

DWORD SetUsbPlace(const std::u16string& instanceId, const UsbPlace& place)
{
    const RegistryKey simulator = RegistryKey::OpenMachine(
        u"SYSTEM\\CurrentControlSet\\Enum\\" + instanceId + u"\\Simulator", KEY_READ | KEY_WRITE);
    if (!simulator) return ERROR_FILE_NOT_FOUND;
    // A negative controller takes the device off the bus. Results of the deletes are ignored, so a
    // device that had no place also succeeds.
    if (place.controller < 0) {
        for (const char16_t* name : {u"UsbController", u"UsbHubPorts", u"UsbPort"})
            RegDeleteValueW(simulator.Get(), name);
        return ERROR_SUCCESS;
    }
    const auto validPort = [](BYTE port) { return port >= 1 && port <= kUsbHubPorts; };
    // Everything is checked before the first write, so a refused place leaves the stored one
    // unchanged. Six hubs fit well within the 16 bytes that ReadPlace accepts.
    if (place.controller > 9 || !validPort(place.port) || place.hubPorts.size() > 6 ||
        !std::all_of(place.hubPorts.begin(), place.hubPorts.end(), validPort)) {
        return ERROR_INVALID_PARAMETER;
    }
    LSTATUS status = simulator.WriteDword(u"UsbController", static_cast<DWORD>(place.controller));
    if (status == ERROR_SUCCESS) status = simulator.WriteDword(u"UsbPort", place.port);
    if (status == ERROR_SUCCESS) {
        // An empty list is written as well, so that it replaces the hub path of an earlier place.
        status = RegSetValueExW(simulator.Get(), u"UsbHubPorts", 0, REG_BINARY, place.hubPorts.data(),
                                static_cast<DWORD>(place.hubPorts.size()));
    }
    return static_cast<DWORD>(status);
}

// The name encodes the full address, so different addresses get different names: controller 0 with
// ports 2 and 1 gives "USB#VID_05E3&PID_0608#HUB0_2_1" and the interface suffix. The ids in it
// match those of the hub's device descriptor.
std::u16string UsbHubName(const UsbHubAddress& hub)
{
    std::u16string name = hub.hubPorts.empty() ? u"USB#ROOT_HUB30#HCD" : u"USB#VID_05E3&PID_0608#HUB";
    name += static_cast<char16_t>(u'0' + hub.controller);
    for (const BYTE port : hub.hubPorts) {
        name += u'_';
        name += static_cast<char16_t>(u'0' + port);
    }
    return name + kHubInterface;
}

bool UsbControllerExists(int controller)
{
    const std::vector<PlacedDevice> devices = PlacedDevices();
    return std::any_of(devices.begin(), devices.end(),
                       [controller](const PlacedDevice& d) { return d.place.controller == controller; });
}

// Names are not parsed: the name of each candidate hub is built and compared without regard to
// case.
std::optional<UsbHubAddress> FindUsbHub(const std::u16string& name)
{
    for (const PlacedDevice& device : PlacedDevices()) {
        if (!device.present) continue;
        UsbHubAddress hub{device.place.controller, {}};
        // Walks from the root hub down to the device's own hub. For hub ports 2, 1 it tries the
        // empty path, then 2, then 2, 1; the end test follows the comparison so that the last hub
        // is tried too.
        for (size_t depth = 0;; ++depth) {
            if (EqualNoCase(UsbHubName(hub), name)) return hub;
            if (depth == device.place.hubPorts.size()) break;
            hub.hubPorts.push_back(device.place.hubPorts[depth]);
        }
    }
    // A controller's root hub exists with the controller.
    for (int controller = 0; controller <= 9; ++controller) {
        // Reached also for controllers whose devices are all absent. The name is compared first,
        // which saves a registry scan for each controller that does not match.
        if (EqualNoCase(UsbHubName({controller, {}}), name) && UsbControllerExists(controller)) {
            return UsbHubAddress{controller, {}};
        }
    }
    return std::nullopt;
}

UsbPortContents UsbPortOf(const UsbHubAddress& hub, BYTE port)
{
    // The path that a hub on this port would have: port 2 of the root hub gives just 2.
    std::vector<BYTE> below = hub.hubPorts;
    below.push_back(port);
    for (const PlacedDevice& device : PlacedDevices()) {
        if (!device.present || device.place.controller != hub.controller) continue;
        // A device sits on this port only when its whole hub path equals this hub's.
        if (device.place.hubPorts == hub.hubPorts && device.place.port == port) return device.contents;
        // A device further down proves a hub on this port: one with hub ports 2, 1 makes port 2 of
        // the root hub a hub. The first match in registry order decides.
        if (StartsWith(device.place.hubPorts, below)) {
            UsbPortContents contents;
            contents.kind = UsbPortContents::Kind::Hub;
            contents.hubName = UsbHubName({hub.controller, below});
            return contents;
        }
    }
    // No present device on or below the port: the default kind is Empty.
    return {};
}

}  // namespace platform::devices
