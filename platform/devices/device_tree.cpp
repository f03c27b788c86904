/*
 * Installs, removes, plugs and lists simulated USB devices, with the registry as the only store. A
 * device is spread over three places: its node under Enum, its key under the setup class and its
 * interface key under DeviceClasses; the Driver and DeviceInstance values tie them together.
 * InstallUsbDevice writes all three, RemoveDevice deletes them, and SetDevicePresent flips one
 * flag below the node. Services are told through Broadcast only after the registry has been
 * changed. ListDeviceInterfaces and FindDeviceInterface read the tree anew on each call, so
 * changes made by other processes show up.
 */
#include "platform/devices/device_tree.h"

#include <algorithm>
#include <set>

#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/devices/device_nodes.h"
#include "platform/devices/device_notifications.h"
#include "platform/devices/device_registry.h"
#include "platform/devices/guid_text.h"

namespace platform::devices {

namespace {

const std::u16string kEnumKey(kEnumKeyPath);
const std::u16string kDeviceClassesKey(kDeviceClassesKeyPath);
const std::u16string kClassKey(kClassKeyPath);
// The device interface class of USB devices, named in their SymbolicName.
constexpr const char16_t* kUsbDeviceInterface = u"{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

// Goes from the highest of four hex digits down and keeps leading zeros: 0xAB gives 00AB. Bits
// above the low 16 are dropped.
std::u16string Hex4(unsigned value, bool upper)
{
    const char16_t* digits = upper ? u"0123456789ABCDEF" : u"0123456789abcdef";
    std::u16string text;
    for (int shift = 12; shift >= 0; shift -= 4) text += digits[(value >> shift) & 0xF];
    return text;
}

// Fills the digits from the right, so 42 becomes 0042. DeviceKeyNumber stays below 10000, where
// four digits are enough.
std::u16string Decimal4(unsigned value)
{
    std::u16string text = u"0000";
    for (int i = 3; i >= 0; --i, value /= 10) text[static_cast<size_t>(i)] = static_cast<char16_t>(u'0' + value % 10);
    return text;
}

std::u16string Upper(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return out;
}

std::u16string Lower(std::u16string_view text)
{
    std::u16string out(text);
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

// The name becomes one component of a registry path and one field of an interface path split by #,
// so neither a backslash nor a # may pass.
bool IsValidInstanceName(std::u16string_view name)
{
    if (name.empty() || name.size() > 64) return false;
    for (const char16_t c : name) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'&' ||
                        c == u'_' || c == u'-' || c == u'.';
        if (!ok) return false;
    }
    return true;
}

std::u16string VidPid(WORD vendorId, WORD productId)
{
    return u"VID_" + Hex4(vendorId, true) + u"&PID_" + Hex4(productId, true);
}

// The interface key's name: the path with "\\?\" written "##?#".
std::u16string InterfaceKeyName(const std::u16string& path) { return u"##?#" + path.substr(4); }

std::u16string InterfaceClassKey(const GUID& interfaceClass)
{
    return kDeviceClassesKey + u"\\" + LowerGuidText(interfaceClass);
}

// The number of the device's key: the one it had, else the first free one.
std::u16string DeviceKeyNumber(const std::u16string& classKeyPath, const std::u16string& setupClassText,
                               const std::optional<std::u16string>& previousDriver)
{
    // The backslash and four digits make the 5: with a class GUID text of 38 units a match is 43
    // units long. Reusing the number keeps a reinstalled device on its key. A device whose setup
    // class changed fails the prefix test and gets a number in the new class.
    if (previousDriver && previousDriver->size() == setupClassText.size() + 5 &&
        EqualNoCase(std::u16string_view(*previousDriver).substr(0, setupClassText.size() + 1),
                    setupClassText + u"\\")) {
        return previousDriver->substr(setupClassText.size() + 1);
    }
    std::set<std::u16string> taken;
    if (const RegistryKey classKey = RegistryKey::OpenMachine(classKeyPath)) {
        for (const auto& name : classKey.SubkeyNames()) taken.insert(Upper(name));
    }
    // Gaps are filled: with 0000 and 0002 taken the answer is 0001, and a class key that does not
    // exist yet gives 0000. When all 10000 are taken, the empty result makes InstallUsbDevice
    // fail.
    for (unsigned n = 0; n < 10000; ++n) {
        if (taken.count(Decimal4(n)) == 0) return Decimal4(n);
    }
    return {};
}

// Every interface key of the tree that names the instance.
std::vector<std::u16string> InterfaceKeysOf(const std::u16string& instanceId)
{
    // Keys are matched by their DeviceInstance value, not by name, and under every class subkey,
    // even one whose name is no GUID and which ListDeviceInterfaces skips. This also finds
    // interfaces left from an install with another interface class.
    std::vector<std::u16string> keys;
    const RegistryKey classes = RegistryKey::OpenMachine(kDeviceClassesKey);
    if (!classes) return keys;
    for (const auto& className : classes.SubkeyNames()) {
        const std::u16string classPath = kDeviceClassesKey + u"\\" + className;
        const RegistryKey classKey = RegistryKey::OpenMachine(classPath);
        if (!classKey) continue;
        for (const auto& name : classKey.SubkeyNames()) {
            const RegistryKey entry = RegistryKey::OpenMachine(classPath + u"\\" + name);
            const auto instance = entry ? entry.ReadString(u"DeviceInstance") : std::nullopt;
            if (instance && EqualNoCase(*instance, instanceId)) keys.push_back(classPath + u"\\" + name);
        }
    }
    return keys;
}

DeviceInterfaceEntry EntryOf(const GUID& interfaceClass, const RegistryKey& interfaceKey)
{
    DeviceInterfaceEntry entry;
    entry.interfaceClass = interfaceClass;
    entry.path = interfaceKey.ReadString(u"SymbolicLink").value_or(u"");
    entry.instanceId = interfaceKey.ReadString(u"DeviceInstance").value_or(u"");
    if (entry.instanceId.empty()) return entry;
    const RegistryKey device = RegistryKey::OpenMachine(kEnumKey + u"\\" + entry.instanceId);
    if (!device) return entry;
    if (const auto setupClass = device.ReadString(u"ClassGUID")) {
        entry.setupClass = ParseGuidText(*setupClass).value_or(GUID_NULL);
    }
    if (const RegistryKey simulator = RegistryKey::OpenMachine(kEnumKey + u"\\" + entry.instanceId + u"\\Simulator")) {
        entry.present = simulator.ReadDword(u"Present").value_or(0) != 0;
        entry.endpoint = Utf16ToUtf8(simulator.ReadString(u"Endpoint").value_or(u""));
    }
    return entry;
}

LSTATUS WriteDeviceKey(const UsbDeviceInstallation& installation, const InstalledDevice& device)
{
    const RegistryKey key = RegistryKey::CreateMachine(device.deviceKeyPath);
    if (!key) return ERROR_CANTWRITE;
    LSTATUS status = key.WriteString(u"FriendlyName", installation.friendlyName);
    if (status == ERROR_SUCCESS) status = key.WriteString(u"SymbolicName", device.interfacePath);
    if (status == ERROR_SUCCESS) status = key.WriteString(u"DeviceInstanceID", device.instanceId);
    // These come last, so a value named like one of the three above replaces it. After the first
    // failure status stays set and the remaining writes are skipped.
    for (const auto& [name, value] : installation.deviceKeyValues) {
        if (status == ERROR_SUCCESS) status = key.WriteString(name.c_str(), value);
    }
    return status;
}

LSTATUS WriteDeviceNode(const UsbDeviceInstallation& installation, const InstalledDevice& device)
{
    const std::u16string enumPath = kEnumKey + u"\\" + device.instanceId;
    const RegistryKey node = RegistryKey::CreateMachine(enumPath);
    if (!node) return ERROR_CANTWRITE;
    const std::u16string ids = u"USB\\" + VidPid(installation.vendorId, installation.productId);
    // Ordered from specific to general: vendor 0x1234, product 0x00AB and revision 0x0100 give
    // USB\VID_1234&PID_00AB&REV_0100, then the same without the REV part.
    LSTATUS status = node.WriteMultiString(u"HardwareID", {ids + u"&REV_" + Hex4(installation.revision, true), ids});
    if (status == ERROR_SUCCESS) status = node.WriteString(u"ClassGUID", GuidText(installation.setupClass));
    if (status == ERROR_SUCCESS) status = node.WriteString(u"Class", installation.className);
    if (status == ERROR_SUCCESS) status = node.WriteString(u"Driver", device.driverKeyName);
    if (status == ERROR_SUCCESS) status = node.WriteString(u"FriendlyName", installation.friendlyName);
    if (status == ERROR_SUCCESS) status = node.WriteString(u"DeviceDesc", installation.friendlyName);
    if (status != ERROR_SUCCESS) return status;

    const RegistryKey parameters = RegistryKey::CreateMachine(enumPath + u"\\Device Parameters");
    if (!parameters) return ERROR_CANTWRITE;
    status =
        parameters.WriteString(u"SymbolicName", u"\\??\\USB#" + VidPid(installation.vendorId, installation.productId) +
                                                    u"#" + installation.instanceName + u"#" + kUsbDeviceInterface);
    if (status != ERROR_SUCCESS) return status;

    const RegistryKey simulator = RegistryKey::CreateMachine(enumPath + u"\\Simulator");
    if (!simulator) return ERROR_CANTWRITE;
    status = simulator.WriteDword(u"Present", installation.present ? 1 : 0);
    if (status == ERROR_SUCCESS) status = simulator.WriteString(u"Endpoint", Utf8ToUtf16(installation.endpoint));
    return status;
}

LSTATUS WriteInterface(const UsbDeviceInstallation& installation, const InstalledDevice& device)
{
    const RegistryKey key = RegistryKey::CreateMachine(InterfaceClassKey(installation.interfaceClass) + u"\\" +
                                                       InterfaceKeyName(device.interfacePath));
    if (!key) return ERROR_CANTWRITE;
    // Written before SymbolicLink because ListDeviceInterfaces drops a key without a link: a new
    // interface shows up only once it names its device.
    LSTATUS status = key.WriteString(u"DeviceInstance", device.instanceId);
    if (status == ERROR_SUCCESS) status = key.WriteString(u"SymbolicLink", device.interfacePath);
    return status;
}

}  // namespace

// The result is upper case throughout, so instance names that differ only in case mean one device:
// 0x1234, 0x00AB and cam1 give USB\VID_1234&PID_00AB\CAM1.
std::u16string UsbInstanceId(WORD vendorId, WORD productId, std::u16string_view instanceName)
{
    return u"USB\\" + VidPid(vendorId, productId) + u"\\" + Upper(instanceName);
}

std::u16string UsbInterfacePath(WORD vendorId, WORD productId, std::u16string_view instanceName,
                                const GUID& interfaceClass)
{
    return Lower(u"\\\\?\\usb#" + VidPid(vendorId, productId) + u"#" + std::u16string(instanceName) + u"#" +
                 GuidText(interfaceClass));
}

namespace {

// The interfaces of a device as they are now.
std::vector<DeviceInterfaceEntry> InterfacesOf(const std::u16string& instanceId)
{
    std::vector<DeviceInterfaceEntry> found;
    for (DeviceInterfaceEntry& entry : ListDeviceInterfaces()) {
        if (platform::EqualNoCase(entry.instanceId, instanceId)) found.push_back(std::move(entry));
    }
    return found;
}

// The count of answers is not used: a change of the tree succeeds whether or not a service
// replies.
void Broadcast(DWORD eventType, const std::vector<DeviceInterfaceEntry>& interfaces)
{
    for (const DeviceInterfaceEntry& entry : interfaces) {
        BroadcastDeviceInterfaceEvent(eventType, entry.interfaceClass, entry.path);
    }
}

}  // namespace

DWORD InstallUsbDevice(const UsbDeviceInstallation& installation, InstalledDevice* installed)
{
    if (!IsValidInstanceName(installation.instanceName)) return ERROR_INVALID_PARAMETER;
    InstalledDevice device;
    device.instanceId = UsbInstanceId(installation.vendorId, installation.productId, installation.instanceName);
    device.interfacePath = UsbInterfacePath(installation.vendorId, installation.productId, installation.instanceName,
                                            installation.interfaceClass);

    const std::u16string setupClassText = GuidText(installation.setupClass);
    const std::u16string classKeyPath = kClassKey + u"\\" + setupClassText;
    std::optional<std::u16string> previousDriver;
    // Must come before WriteDeviceNode, which overwrites Driver. A first install finds no node and
    // leaves previousDriver empty.
    if (const RegistryKey node = RegistryKey::OpenMachine(kEnumKey + u"\\" + device.instanceId)) {
        previousDriver = node.ReadString(u"Driver");
    }
    const std::u16string number = DeviceKeyNumber(classKeyPath, setupClassText, previousDriver);
    if (number.empty()) return ERROR_CANTWRITE;
    device.driverKeyName = setupClassText + u"\\" + number;
    device.deviceKeyPath = classKeyPath + u"\\" + number;

    // The interface key comes last, so on a first install the path can be found only when the node
    // and its endpoint are in place. A failure stops the sequence and leaves the keys already
    // written; installing again writes over them.
    LSTATUS status = WriteDeviceKey(installation, device);
    if (status == ERROR_SUCCESS) status = WriteDeviceNode(installation, device);
    if (status == ERROR_SUCCESS) status = WriteInterface(installation, device);
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    if (installed != nullptr) *installed = device;
    if (installation.present) Broadcast(DBT_DEVICEARRIVAL, InterfacesOf(device.instanceId));
    return ERROR_SUCCESS;
}

DWORD RemoveDevice(const std::u16string& instanceId)
{
    const std::u16string enumPath = kEnumKey + u"\\" + instanceId;
    std::optional<std::u16string> driver;
    {
        const RegistryKey node = RegistryKey::OpenMachine(enumPath);
        if (!node) return ERROR_FILE_NOT_FOUND;
        driver = node.ReadString(u"Driver");
    }
    // Taken before the keys go, since afterwards the class and path to announce could no longer be
    // read. Devices that are not present are filtered out, so no removal is announced for one
    // already unplugged.
    std::vector<DeviceInterfaceEntry> gone = InterfacesOf(instanceId);
    gone.erase(std::remove_if(gone.begin(), gone.end(), [](const DeviceInterfaceEntry& e) { return !e.present; }),
               gone.end());
    LSTATUS status = ERROR_SUCCESS;
    // Without the check for an empty Driver the path would name no single device key below Class.
    if (driver && !driver->empty()) status = DeleteMachineTree(kClassKey + u"\\" + *driver);
    for (const auto& key : InterfaceKeysOf(instanceId)) {
        if (status == ERROR_SUCCESS) status = DeleteMachineTree(key);
    }
    // The node goes last: if an earlier delete fails, the node and its Driver value remain and
    // RemoveDevice can be called again.
    if (status == ERROR_SUCCESS) status = DeleteMachineTree(enumPath);
    if (status == ERROR_SUCCESS) Broadcast(DBT_DEVICEREMOVECOMPLETE, gone);
    return static_cast<DWORD>(status);
}

DWORD SetDevicePresent(const std::u16string& instanceId, bool present)
{
    const RegistryKey simulator =
        RegistryKey::OpenMachine(kEnumKey + u"\\" + instanceId + u"\\Simulator", KEY_READ | KEY_WRITE);
    if (!simulator) return ERROR_FILE_NOT_FOUND;
    const bool was = simulator.ReadDword(u"Present").value_or(0) != 0;
    const LSTATUS status = simulator.WriteDword(u"Present", present ? 1 : 0);
    // Setting the state the device already has is written but not announced. InterfacesOf lists
    // interfaces whether present or not, so the paths of a device just unplugged are still found
    // for the removal event.
    if (status == ERROR_SUCCESS && was != present) {
        Broadcast(present ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, InterfacesOf(instanceId));
    }
    return static_cast<DWORD>(status);
}

std::vector<DeviceInterfaceEntry> ListDeviceInterfaces()
{
    std::vector<DeviceInterfaceEntry> entries;
    const RegistryKey classes = RegistryKey::OpenMachine(kDeviceClassesKey);
    if (!classes) return entries;
    for (const auto& className : classes.SubkeyNames()) {
        const auto interfaceClass = ParseGuidText(className);
        if (!interfaceClass) continue;
        const std::u16string classPath = kDeviceClassesKey + u"\\" + className;
        const RegistryKey classKey = RegistryKey::OpenMachine(classPath);
        if (!classKey) continue;
        for (const auto& name : classKey.SubkeyNames()) {
            const RegistryKey interfaceKey = RegistryKey::OpenMachine(classPath + u"\\" + name);
            if (!interfaceKey) continue;
            DeviceInterfaceEntry entry = EntryOf(*interfaceClass, interfaceKey);
            // Devices that are not present are listed too; CreateFileW and RemoveDevice check the
            // flag themselves. An entry without a path is dropped, as it could not be opened or
            // announced.
            if (!entry.path.empty()) entries.push_back(std::move(entry));
        }
    }
    return entries;
}

std::optional<DeviceInterfaceEntry> FindDeviceInterface(std::u16string_view path)
{
    std::u16string wanted(path);
    if (wanted.size() >= 4 && wanted.compare(0, 4, u"\\\\.\\") == 0) wanted[2] = u'?';
    for (DeviceInterfaceEntry& entry : ListDeviceInterfaces()) {
        if (EqualNoCase(entry.path, wanted)) return std::move(entry);
    }
    return std::nullopt;
}

}  // namespace platform::devices
