// What the service does when its scanner arrives: the USB serial number
// read through the host controllers and hubs of the device tree into the
// device key, with the flag of a scanner found on no local controller.
#include <gtest/gtest.h>

#include "hal/service/j82hq/pyr_hal_service_module.h"
#include "hal/service/pyr_hal_scanner.h"
#include "hal/service/usb_serial_number.h"
#include "platform/devices/device_io.h"
#include "platform/devices/device_tree.h"
#include "platform/devices/usb_topology.h"
#include "tests/common/registry_dump.h"

namespace j82test {
namespace {

using platform::devices::UsbPlace;

constexpr WORD kVendor = 0x04C5;
constexpr WORD kProduct = 0x1234;

// Install puts a simulated scanner into the device tree at a chosen USB place, and Arrive runs the
// service's serial number update for it and returns what that left in the registry.
class DeviceArrival : public testing::Test {
protected:
    // The serial number goes in as the instance name, which is where the expected numbers of the
    // tests come from. The checks are EXPECT rather than ASSERT because a function returning a
    // value can't use the fatal form.
    platform::devices::InstalledDevice Install(const char16_t* serial, const UsbPlace& place, WORD product = kProduct)
    {
        platform::devices::UsbDeviceInstallation installation;
        installation.vendorId = kVendor;
        installation.productId = product;
        installation.instanceName = serial;
        installation.friendlyName = u"Stravo J82 Scanner";
        platform::devices::InstalledDevice installed;
        EXPECT_EQ(platform::devices::InstallUsbDevice(installation, &installed), 0u);
        // Needs the instance id that the installation has just filled in.
        EXPECT_EQ(platform::devices::SetUsbPlace(installed.instanceId, place), 0u);
        return installed;
    }
    // The serial number and Remote the arrival of the device leaves in its key.
    std::vector<std::string> Arrive(const platform::devices::InstalledDevice& device)
    {
        CPYRHALServiceModuleT<CPYRHALScanner> logic;
        // Takes what follows the last backslash: a driver key name ending in "\0003" gives "0003"
        // and the program name J82HQ_0003_3.exe. Without a backslash, npos + 1 wraps to 0 and the
        // whole name is used.
        const std::u16string number = device.driverKeyName.substr(device.driverKeyName.rfind(u'\\') + 1);
        // The path is all the module is told about its device, so this must come before the
        // update.
        EXPECT_EQ(logic.InitInstanceFromPath(u"C:\\Program Files\\Lumexa\\J82\\J82HQ_" + number + u"_3.exe"), 0);
        logic.UpdateSerialNumber();
        std::vector<std::string> lines = DumpRegistryTree(HKEY_LOCAL_MACHINE, device.deviceKeyPath);
        std::vector<std::string> kept;
        // Keeps the dump's order and drops the key's other values. A value that was not written
        // has no line, so comparing the whole list also checks absence.
        for (const std::string& line : lines) {
            if (line.find("SerialNumber") != std::string::npos || line.find("Remote") != std::string::npos)
                kept.push_back(line);
        }
        return kept;
    }
};

TEST_F(DeviceArrival, TheSerialNumberThroughAnExternalHubInLowerCase)
{
    // The place reads controller 2, then the hubs at ports 3 and 1, then port 2 of the last hub.
    const auto device = Install(u"AB12cd34", UsbPlace{2, {3, 1}, 2});
    // The lookup gives the number in upper case although it was installed in mixed case; the lower
    // case appears only in the device key.
    EXPECT_EQ(GetUsbDeviceSerialNumber(kVendor, kProduct, device.driverKeyName), u"AB12CD34");
    EXPECT_EQ(Arrive(device), (std::vector<std::string>{"  SerialNumber = ab12cd34", "  Remote = dword:0x00000000"}));
}

TEST_F(DeviceArrival, OnNoHostControllerRemoteIsSet)
{
    const auto device = Install(u"SIM82000001", UsbPlace{});
    EXPECT_EQ(GetUsbDeviceSerialNumber(kVendor, kProduct, device.driverKeyName), u"");
    // No SerialNumber line is expected at all, not an empty one.
    EXPECT_EQ(Arrive(device), (std::vector<std::string>{"  Remote = dword:0x00000001"}));
    // An unplugged device hangs nowhere either.
    const auto away = Install(u"SIM82000002", UsbPlace{0, {}, 1});
    // This device does have a place, port 1 directly on controller 0, so the empty answer below
    // comes from its absence alone.
    ASSERT_EQ(platform::devices::SetDevicePresent(away.instanceId, false), 0u);
    EXPECT_EQ(GetUsbDeviceSerialNumber(kVendor, kProduct, away.driverKeyName), u"");
}

// Two scanners of one model on one hub: each finds its own number by its
// driver key, not the first port with the model's identifiers.
TEST_F(DeviceArrival, TwoIdenticalScannersOnOneHub)
{
    // The twins sit at ports 1 and 3 with another model between them at port 2, so finding the
    // second means passing over a port with the same vendor and product.
    const auto first = Install(u"FIRST0001", UsbPlace{0, {4}, 1});
    const auto second = Install(u"SECOND0002", UsbPlace{0, {4}, 3});
    const auto other = Install(u"OTHER0003", UsbPlace{0, {4}, 2}, 0x9999);
    EXPECT_EQ(GetUsbDeviceSerialNumber(kVendor, kProduct, first.driverKeyName), u"FIRST0001");
    EXPECT_EQ(GetUsbDeviceSerialNumber(kVendor, kProduct, second.driverKeyName), u"SECOND0002");
    EXPECT_EQ(Arrive(second), (std::vector<std::string>{"  SerialNumber = second0002", "  Remote = dword:0x00000000"}));
    EXPECT_EQ(GetUsbDeviceSerialNumber(kVendor, 0x9999, other.driverKeyName), u"OTHER0003");
}

TEST(UsbTopology, ControllersAndHubsOpenByTheirNames)
{
    platform::devices::UsbDeviceInstallation installation;
    installation.vendorId = kVendor;
    installation.productId = kProduct;
    installation.instanceName = u"TOPO1";
    platform::devices::InstalledDevice installed;
    ASSERT_EQ(platform::devices::InstallUsbDevice(installation, &installed), 0u);
    // Controller 1 can't be opened until a device is placed on it; the same open succeeds after
    // SetUsbPlace. The test therefore relies on nothing having been placed there before.
    EXPECT_EQ(CreateFileW(u"\\\\.\\HCD1", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    ASSERT_EQ(platform::devices::SetUsbPlace(installed.instanceId, UsbPlace{1, {2}, 4}), 0u);
    HANDLE controller =
        CreateFileW(u"\\\\.\\HCD1", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(controller, INVALID_HANDLE_VALUE);
    CloseHandle(controller);
    const std::u16string hub = u"\\\\.\\" + platform::devices::UsbHubName({1, {2}});
    HANDLE external = CreateFileW(hub.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(external, INVALID_HANDLE_VALUE);
    // A port outside the hub is refused; a short buffer too.
    BYTE info[35] = {5};
    DWORD returned = 0;
    // The first byte of the buffer names the port, here 5, and the same buffer serves as input and
    // output.
    EXPECT_FALSE(DeviceIoControl(external, 0x00220448, info, sizeof info, info, sizeof info, &returned, nullptr));
    info[0] = 4;
    // Port 4 is where the device sits, so only the output size of 20 can be the reason for
    // refusal. The port byte is not set again for the next call, which relies on this one leaving
    // it alone.
    EXPECT_FALSE(DeviceIoControl(external, 0x00220448, info, sizeof info, info, 20, &returned, nullptr));
    EXPECT_TRUE(DeviceIoControl(external, 0x00220448, info, sizeof info, info, sizeof info, &returned, nullptr));
    EXPECT_EQ(info[31], 1);  // connected
    CloseHandle(external);
    EXPECT_EQ(platform::devices::SetUsbPlace(installed.instanceId, UsbPlace{10, {}, 1}),
              static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace j82test
