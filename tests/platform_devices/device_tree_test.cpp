// The device tree: what an installation writes where, device key numbers,
// reinstalling, removing and plugging.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/system_root.h"
#include "platform/base/win_errors.h"
#include "platform/devices/device_tree.h"
#include "platform/registry/registry.h"
#include "sim/device_installation.h"

namespace {

using namespace std::string_literals;
using platform::devices::InstalledDevice;

// Checks what installing a simulated scanner leaves in the registry and the device tree, and how
// that changes on reinstalling, unplugging and removing. A model profile goes into
// sim::InstallSimulatedDevice, and the names and paths it hands back drive the later checks.
// ReadString and KeyExists look at the registry directly, and FindDeviceInterface gives the tree's
// own view. Failed reads become marker texts, so a mismatch shows which step went wrong. The tests
// expect to start without devices, since the first one must get key number 0000.
std::u16string ReadString(const std::u16string& keyPath, const char16_t* name, DWORD expectedType = REG_SZ)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return u"<no key>";
    std::u16string text(512, u'\0');
    DWORD size = static_cast<DWORD>(text.size() * 2);
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return u"<no value>";
    // A value stored under the wrong type counts as a failure even if its text matches.
    if (type != expectedType) return u"<other type>";
    // Cuts the text to the bytes returned, then strips zeros from the end only. A multi-string
    // holding A and B thus reads as A, zero, B, with the separator kept.
    text.resize(size / 2);
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

bool KeyExists(const std::u16string& keyPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The rest of the profile stays the same, so two such devices share vendor and product and differ
// in the last part of their instance id.
sim::ModelProfile WithSerial(const char* serial)
{
    sim::ModelProfile profile = sim::J82Profile();
    profile.usbSerialNumber = serial;
    return profile;
}

const std::u16string kClassKey = u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}";
// The instance id in lower case with # for its backslashes, followed by the class GUID.
// Comparisons with it are exact, so the case matters there.
const std::u16string kPath = u"\\\\?\\usb#vid_4a82&pid_0082#sim82000001#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

TEST(DeviceTree, InstallingWritesTheDeviceNodeItsInterfaceAndItsDeviceKey)
{
    InstalledDevice installed;
    // The name scanner0 does not appear in the ids or key paths; it shows up in the endpoint
    // checked further down.
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner0", sim::J82Profile(), &installed), 0u);
    EXPECT_EQ(installed.instanceId, u"USB\\VID_4A82&PID_0082\\SIM82000001");
    EXPECT_EQ(installed.interfacePath, kPath);
    EXPECT_EQ(installed.driverKeyName, u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000");
    EXPECT_EQ(installed.deviceKeyPath, kClassKey + u"\\0000");

    const std::u16string key = installed.deviceKeyPath;
    EXPECT_EQ(ReadString(key, u"FriendlyName"), u"Stravo J82 Scanner");
    EXPECT_EQ(ReadString(key, u"SymbolicName"), kPath);
    EXPECT_EQ(ReadString(key, u"DeviceInstanceID"), u"USB\\VID_4A82&PID_0082\\SIM82000001");
    EXPECT_EQ(ReadString(key, u"HAL_MODEL"), u"J82");

    const std::u16string node = u"SYSTEM\\CurrentControlSet\\Enum\\USB\\VID_4A82&PID_0082\\SIM82000001";
    EXPECT_EQ(ReadString(node, u"Driver"), installed.driverKeyName);
    EXPECT_EQ(ReadString(node, u"ClassGUID"), u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}");
    EXPECT_EQ(ReadString(node, u"HardwareID", REG_MULTI_SZ),
              u"USB\\VID_4A82&PID_0082&REV_0100\0USB\\VID_4A82&PID_0082"s);
    EXPECT_EQ(ReadString(node + u"\\Device Parameters", u"SymbolicName"),
              u"\\??\\USB#VID_4A82&PID_0082#SIM82000001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");

    const auto entry = platform::devices::FindDeviceInterface(kPath);
    // ASSERT, because the entry is dereferenced below.
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->instanceId, installed.instanceId);
    EXPECT_TRUE(entry->present);
    EXPECT_TRUE(IsEqualGUID(entry->interfaceClass, platform::devices::kStillImageClass));
    EXPECT_TRUE(IsEqualGUID(entry->setupClass, platform::devices::kStillImageClass));
    EXPECT_EQ(entry->endpoint, platform::SystemRoot() + "/devices/scanner0.sock");
    // The case of a path does not matter, and "\\.\" names it as well.
    EXPECT_TRUE(platform::devices::FindDeviceInterface(
        u"\\\\.\\USB#VID_4A82&PID_0082#SIM82000001#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}"));
}

TEST(DeviceTree, DevicesTakeTheFirstFreeKeyNumberAndKeepTheirOwnWhenInstalledAgain)
{
    InstalledDevice first;
    InstalledDevice second;
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner0", WithSerial("A1"), &first), 0u);
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner1", WithSerial("B2"), &second), 0u);
    EXPECT_EQ(first.deviceKeyPath, kClassKey + u"\\0000");
    EXPECT_EQ(second.deviceKeyPath, kClassKey + u"\\0001");

    InstalledDevice again;
    // The same serial under another name is the same device: it keeps key 0000 and its interface
    // path, and only the endpoint moves to scanner5.
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner5", WithSerial("A1"), &again), 0u);
    EXPECT_EQ(again.deviceKeyPath, first.deviceKeyPath);
    EXPECT_EQ(platform::devices::FindDeviceInterface(first.interfacePath)->endpoint,
              platform::SystemRoot() + "/devices/scanner5.sock");

    // The profile alone identifies the device, without the name it was last installed under. The
    // driver key, the device node and the interface entry must all be gone.
    ASSERT_EQ(sim::UninstallSimulatedDevice(WithSerial("A1")), 0u);
    EXPECT_FALSE(KeyExists(first.deviceKeyPath));
    EXPECT_FALSE(KeyExists(u"SYSTEM\\CurrentControlSet\\Enum\\" + first.instanceId));
    EXPECT_FALSE(platform::devices::FindDeviceInterface(first.interfacePath));
    InstalledDevice third;
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner2", WithSerial("C3"), &third), 0u);
    // B2 still holds 0001, so C3 fills the gap that A1 left; counting on from the highest number
    // would give 0002.
    EXPECT_EQ(third.deviceKeyPath, kClassKey + u"\\0000");
    EXPECT_EQ(platform::devices::ListDeviceInterfaces().size(), 2u);
}

TEST(DeviceTree, PlugsInstalledDevicesAndRefusesWhatItDoesNotKnow)
{
    InstalledDevice installed;
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner0", sim::J82Profile(), &installed), 0u);
    ASSERT_EQ(platform::devices::SetDevicePresent(installed.instanceId, false), 0u);
    // Unplugging changes the flag and leaves the entry in the tree, unlike removal.
    EXPECT_FALSE(platform::devices::FindDeviceInterface(kPath)->present);
    ASSERT_EQ(platform::devices::SetDevicePresent(installed.instanceId, true), 0u);
    EXPECT_TRUE(platform::devices::FindDeviceInterface(kPath)->present);

    // 2 is ERROR_FILE_NOT_FOUND. Neither plugging nor removing may create or ignore an unknown
    // device.
    EXPECT_EQ(platform::devices::SetDevicePresent(u"USB\\VID_4A82&PID_0082\\NONE", true), 2u);
    EXPECT_EQ(platform::devices::RemoveDevice(u"USB\\VID_4A82&PID_0082\\NONE"), 2u);
    // The name becomes a file name under the devices directory, which "../x" would lead out of.
    EXPECT_EQ(sim::InstallSimulatedDevice("../x", sim::J82Profile()), ERROR_INVALID_NAME);
    // The serial becomes part of a registry path and of an interface path, where the backslash and
    // # separate the parts. An empty serial and one with a space are refused too.
    for (const char* serial : {"", "a#b", "a\\b", "a b"}) {
        EXPECT_EQ(sim::InstallSimulatedDevice("scanner0", WithSerial(serial)), ERROR_INVALID_PARAMETER) << serial;
    }
}

}  // namespace
