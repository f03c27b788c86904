// The devices of a SetupAPI set and the configuration manager's device
// nodes: enumeration, registry properties, the hardware and driver keys, and
// the node status of plugged, unplugged and removed devices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/devices/devices.h"
#include "platform/registry/registry.h"

namespace {

using namespace std::string_literals;
using platform::devices::InstalledDevice;

// Installs made-up USB scanners through the platform's device functions and checks what SetupAPI
// and the configuration manager then say about them. Install supplies the devices, SetDevices
// opens an interface set and copies out its device records, and Property and ValueOf turn a
// property or registry value into text to compare. A record leads to properties and keys through
// its set, while its DevInst number leads to the CM_ calls without one. The tests count devices
// exactly, so they rely on starting with none installed, and a set has to be opened after the
// installs it should see.
InstalledDevice Install(const char16_t* serial, const char16_t* friendlyName, bool present = true,
                        WORD productId = 0x0082)
{
    platform::devices::UsbDeviceInstallation installation;
    installation.vendorId = 0x4A82;
    installation.productId = productId;
    installation.instanceName = serial;
    installation.friendlyName = friendlyName;
    // The tests here read records, keys and status and do not open the device, so none of them
    // checks this name.
    installation.endpoint = "unused.sock";
    // An extra value for the driver key, read back there to show that installation values reach
    // it.
    installation.deviceKeyValues = {{u"TWAIN_DS_PATH", u"C:\\Windows\\twain_32\\J82\\J82.ds"}};
    installation.present = present;
    InstalledDevice installed;
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used
    // in a function that returns one. After a failure the caller goes on with whatever the record
    // holds.
    EXPECT_EQ(platform::devices::InstallUsbDevice(installation, &installed), 0u);
    return installed;
}

// A string value of an open key, "<error N>" when it cannot be read.
std::u16string ValueOf(HKEY key, const char16_t* name)
{
    // The zero fill ends the text after a shorter value even if the stored string has no
    // terminator of its own. The size handed to the query counts bytes, so 300 units are passed as
    // 600.
    std::vector<char16_t> text(300, u'\0');
    DWORD size = static_cast<DWORD>(text.size() * sizeof(char16_t));
    DWORD type = 0;
    const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size);
    // The marker keeps the last decimal digit of the status: 2 gives "<error 2>" and 234 gives
    // "<error 4>". No expected value looks like this, so a failed read shows up as a mismatch.
    if (status != ERROR_SUCCESS)
        return u"<error " + std::u16string(1, static_cast<char16_t>(u'0' + status % 10)) + u">";
    return std::u16string(text.data());
}

// The devices of a new image-class interface set, by DevInst.
struct SetDevices {
    // DIGCF_DEVICEINTERFACE is added to whatever the caller passes, so the GUID is read as an
    // interface class. Flags of 0 keep unplugged devices in the set, and DIGCF_PRESENT leaves them
    // out.
    explicit SetDevices(DWORD flags)
        : set(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_IMAGE, nullptr, nullptr, DIGCF_DEVICEINTERFACE | flags))
    {
        SP_DEVINFO_DATA data{};
        // The caller has to fill in the size before the first call; a wrong one is refused with
        // ERROR_INVALID_USER_BUFFER.
        data.cbSize = sizeof data;
        // Runs until the call fails, so devices[i] is the set's record number i.
        for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &data); ++i) devices.push_back(data);
        // Read straight after the failing call, before anything else can replace it. A value other
        // than ERROR_NO_MORE_ITEMS means the walk stopped early.
        lastError = GetLastError();
    }
    ~SetDevices() { SetupDiDestroyDeviceInfoList(set); }
    // A copy would hold the same handle, and both destructors would destroy the set.
    SetDevices(const SetDevices&) = delete;
    SetDevices& operator=(const SetDevices&) = delete;

    HDEVINFO set;
    std::vector<SP_DEVINFO_DATA> devices;
    DWORD lastError = 0;
};

// A string property (REG_SZ) or the first string of a multi-string.
std::u16string Property(const SetDevices& s, size_t device, DWORD property)
{
    // The call takes a mutable record and the set is const here, so it works on a copy. An index
    // past the end throws from at() and fails the test.
    SP_DEVINFO_DATA data = s.devices.at(device);
    BYTE buffer[600] = {};
    DWORD type = 0;
    // The last two bytes are kept out of the size passed, so they stay zero and end the text even
    // when a value fills the other 598.
    if (!SetupDiGetDeviceRegistryPropertyW(s.set, &data, property, &type, buffer, sizeof buffer - 2, nullptr)) {
        return u"<failed>";
    }
    return std::u16string(reinterpret_cast<const char16_t*>(buffer));
}

// The middle device is unplugged, so positions differ between the sets: all holds A1, B2, C3 and
// present holds A1, C3. Entry 1 of present must therefore carry the DevInst of entry 2 of all,
// which shows that the number belongs to the device and not to its place in a set.
TEST(DeviceNodes, SetsEnumerateTheirDevicesWithNodesThatHoldAcrossSets)
{
    const InstalledDevice first = Install(u"A1", u"Stravo J82 Scanner");
    const InstalledDevice second = Install(u"B2", u"Stravo J82 Scanner #2", false);
    const InstalledDevice third = Install(u"C3", u"Stravo J82 Scanner #3");

    const SetDevices all(0);
    EXPECT_EQ(all.lastError, static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    ASSERT_EQ(all.devices.size(), 3u);
    const SetDevices present(DIGCF_PRESENT);
    ASSERT_EQ(present.devices.size(), 2u);
    EXPECT_EQ(present.devices[0].DevInst, all.devices[0].DevInst);
    EXPECT_EQ(present.devices[1].DevInst, all.devices[2].DevInst);
    EXPECT_NE(all.devices[0].DevInst, all.devices[1].DevInst);
    EXPECT_TRUE(IsEqualGUID(all.devices[1].ClassGuid, GUID_DEVINTERFACE_IMAGE));
    // The driver key name comes from the installation itself, so it ties each record to a serial
    // number and fixes the order, which comparing DevInst values cannot do.
    EXPECT_EQ(Property(all, 0, SPDRP_DRIVER), first.driverKeyName);
    EXPECT_EQ(Property(all, 1, SPDRP_DRIVER), second.driverKeyName);
    EXPECT_EQ(Property(all, 2, SPDRP_DRIVER), third.driverKeyName);

    // The device record of an interface's detail names the same node.
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    // Index 2 is C3, because this set counts the unplugged B2 as well.
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(all.set, nullptr, &GUID_DEVINTERFACE_IMAGE, 2, &interfaceData));
    DWORD required = 0;
    // With no record and size 0 the call fails but stores the size needed, so its result is not
    // checked.
    SetupDiGetDeviceInterfaceDetailW(all.set, &interfaceData, nullptr, 0, &required, nullptr);
    // Rounds the byte count up to whole DWORDs, which also aligns the record for its size field.
    // For example, 158 bytes become (158 + 3) / 4 = 40 DWORDs, or 160 bytes.
    std::vector<DWORD> storage((required + 3) / 4);
    auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
    // This is the size of the declared structure, not of the buffer; the buffer's size goes in as
    // an argument.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
    SP_DEVINFO_DATA ofInterface{};
    ofInterface.cbSize = sizeof ofInterface;
    ASSERT_TRUE(SetupDiGetDeviceInterfaceDetailW(all.set, &interfaceData, detail, required, nullptr, &ofInterface));
    EXPECT_EQ(ofInterface.DevInst, all.devices[2].DevInst);
    EXPECT_EQ(std::u16string(detail->DevicePath), third.interfacePath);

    SP_DEVINFO_DATA data{};
    // Index 0 exists and the handle is good, so the size field is the one thing wrong. A null
    // record, tried next, gets a different error.
    data.cbSize = sizeof data - 4;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(all.set, 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(all.set, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The size is put right again so that the made-up handle alone causes the next failure.
    data.cbSize = sizeof data;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(reinterpret_cast<HDEVINFO>(0x1234), 0, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// One property read of the first device: what it answers and how.
struct PropertyCase {
    const char* name;
    DWORD property;
    DWORD type;            // expected type (successful reads)
    std::u16string value;  // all of the value's bytes as text (multi-strings with their zeros)
    DWORD error;           // 0: success
    // GoogleTest finds this by argument lookup and prints the case's name in failure messages
    // instead of its raw bytes.
    friend void PrintTo(const PropertyCase& c, std::ostream* os) { *os << c.name; }
};

class DeviceProperty : public testing::TestWithParam<PropertyCase> {};

// Reads a property three ways: without a buffer to learn its size, with a buffer one byte too
// small, and with one larger than needed. The cases that expect an error end after the first.
TEST_P(DeviceProperty, IsReadFromTheDeviceNode)
{
    const PropertyCase& c = GetParam();
    Install(u"A1", u"Stravo J82 Scanner #2");
    const SetDevices s(0);
    ASSERT_EQ(s.devices.size(), 1u);
    SP_DEVINFO_DATA data = s.devices[0];

    DWORD required = 0;
    DWORD type = 0;
    // Cleared so that an error found below was set by this call and not left over from the
    // installation or the enumeration.
    SetLastError(0);
    const BOOL sized = SetupDiGetDeviceRegistryPropertyW(s.set, &data, c.property, &type, nullptr, 0, &required);
    EXPECT_FALSE(sized);
    // A property that cannot be read fails at the size query already, so there is no size or type
    // to go on with.
    if (c.error != 0) {
        EXPECT_EQ(GetLastError(), c.error);
        return;
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The expected text leaves out just the final zero, which is added here: "USB" takes (3 + 1) *
    // 2 = 8 bytes. The multi-string's text includes the zero after each of its strings, so the
    // added unit is the one that closes the list.
    EXPECT_EQ(required, (c.value.size() + 1) * sizeof(char16_t));
    EXPECT_EQ(type, c.type);

    // The fill byte shows what the calls touch, and the eight extra bytes leave room to notice a
    // write past the value.
    std::vector<BYTE> buffer(required + 8, 0xEE);
    // One byte short must fail without a partial copy, so the first byte keeps its fill. Type and
    // required size are optional and are left out here.
    EXPECT_FALSE(
        SetupDiGetDeviceRegistryPropertyW(s.set, &data, c.property, nullptr, buffer.data(), required - 1, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(buffer[0], 0xEE);
    // The buffer is larger than the value, and required must come back as the value's size, since
    // the next lines cut the text by it.
    ASSERT_TRUE(SetupDiGetDeviceRegistryPropertyW(s.set, &data, c.property, &type, buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), &required));
    // Drops the final zero again and copies by length: 8 bytes give 3 units. Building the string
    // from a pointer would stop at the first zero and lose the second hardware id.
    std::u16string text(required / sizeof(char16_t) - 1, u'\0');
    std::memcpy(text.data(), buffer.data(), text.size() * sizeof(char16_t));
    EXPECT_EQ(text, c.value);
    // The first byte after the value must still hold the fill.
    EXPECT_EQ(buffer[required], 0xEE);
}

// The s suffix on the hardware id text keeps its embedded zeros; a plain literal would be cut at
// the first one. SPDRP_MFG is a known property that this device has no value for, while 0x77 is
// not accepted as a property at all, and the two errors tell these apart. The case names end up in
// the test names, so they hold letters only.
INSTANTIATE_TEST_SUITE_P(
    Properties, DeviceProperty,
    testing::Values(PropertyCase{"HardwareId", SPDRP_HARDWAREID, REG_MULTI_SZ,
                                 u"USB\\VID_4A82&PID_0082&REV_0100\0USB\\VID_4A82&PID_0082\0"s, 0},
                    PropertyCase{"Driver", SPDRP_DRIVER, REG_SZ, u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\0000", 0},
                    PropertyCase{"FriendlyName", SPDRP_FRIENDLYNAME, REG_SZ, u"Stravo J82 Scanner #2", 0},
                    PropertyCase{"DeviceDesc", SPDRP_DEVICEDESC, REG_SZ, u"Stravo J82 Scanner #2", 0},
                    PropertyCase{"ClassGuid", SPDRP_CLASSGUID, REG_SZ, u"{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}", 0},
                    PropertyCase{"Class", SPDRP_CLASS, REG_SZ, u"Image", 0},
                    PropertyCase{"EnumeratorName", SPDRP_ENUMERATOR_NAME, REG_SZ, u"USB", 0},
                    PropertyCase{"MissingValue", SPDRP_MFG, 0, u"", ERROR_INVALID_DATA},
                    PropertyCase{"UnknownProperty", 0x77, 0, u"", ERROR_INVALID_REG_PROPERTY}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceNodes, PropertiesAndKeysNeedADeviceOfTheSet)
{
    Install(u"A1", u"Stravo J82 Scanner");
    Install(u"B2", u"Stravo J82 Scanner #2", false);
    const SetDevices all(0);
    const SetDevices present(DIGCF_PRESENT);
    ASSERT_EQ(all.devices.size(), 2u);
    ASSERT_EQ(present.devices.size(), 1u);

    // A proper record of an installed device, but one that the present set does not hold because
    // B2 is unplugged.
    SP_DEVINFO_DATA absent = all.devices[1];
    BYTE buffer[64];
    EXPECT_FALSE(
        SetupDiGetDeviceRegistryPropertyW(present.set, &absent, SPDRP_DRIVER, nullptr, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
    // This call reports failure as INVALID_HANDLE_VALUE, so a check against null would miss it.
    EXPECT_EQ(SetupDiOpenDevRegKey(present.set, &absent, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);

    SP_DEVINFO_DATA device = present.devices[0];
    // A null buffer is accepted as a size query with size 0; together with a size of 10 it
    // contradicts itself and is refused.
    EXPECT_FALSE(SetupDiGetDeviceRegistryPropertyW(present.set, &device, SPDRP_DRIVER, nullptr, nullptr, 10, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
    // The device does belong to this set, so the zero size field is what gets refused.
    device.cbSize = 0;
    EXPECT_FALSE(
        SetupDiGetDeviceRegistryPropertyW(present.set, &device, SPDRP_DRIVER, nullptr, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
}

TEST(DeviceNodes, SetupApiOpensTheDriverAndHardwareKeysOfPluggedAndUnpluggedDevices)
{
    const InstalledDevice first = Install(u"A1", u"Stravo J82 Scanner");
    Install(u"B2", u"Stravo J82 Scanner #2", false);
    const SetDevices all(0);
    ASSERT_EQ(all.devices.size(), 2u);

    // Device 1 is unplugged, and its driver key must open and read just like that of device 0.
    for (size_t i = 0; i < 2; ++i) {
        SP_DEVINFO_DATA data = all.devices[i];
        const HKEY driverKey = SetupDiOpenDevRegKey(all.set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
        ASSERT_NE(driverKey, INVALID_HANDLE_VALUE) << i;
        EXPECT_EQ(ValueOf(driverKey, u"FriendlyName"), i == 0 ? u"Stravo J82 Scanner" : u"Stravo J82 Scanner #2");
        EXPECT_EQ(ValueOf(driverKey, u"TWAIN_DS_PATH"), u"C:\\Windows\\twain_32\\J82\\J82.ds");
        RegCloseKey(driverKey);
    }
    SP_DEVINFO_DATA data = all.devices[0];
    // The configuration-specific scope must also lead to a key that holds the interface path.
    const HKEY driverKey = SetupDiOpenDevRegKey(all.set, &data, DICS_FLAG_CONFIGSPECIFIC, 0, DIREG_DRV, KEY_READ);
    ASSERT_NE(driverKey, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ValueOf(driverKey, u"SymbolicName"), first.interfacePath);
    RegCloseKey(driverKey);

    // The hardware key has a SymbolicName of its own, with another prefix and another class GUID
    // than the driver key's, so this value shows which of the two was opened.
    const HKEY hardwareKey = SetupDiOpenDevRegKey(all.set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    ASSERT_NE(hardwareKey, INVALID_HANDLE_VALUE);
    EXPECT_EQ(ValueOf(hardwareKey, u"SymbolicName"),
              u"\\??\\USB#VID_4A82&PID_0082#A1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    RegCloseKey(hardwareKey);

    // One argument is wrong at a time: first no scope with a good key type, then a good scope with
    // 4, which is neither DIREG_DEV nor DIREG_DRV.
    for (const auto& [scope, keyType] : {std::pair<DWORD, DWORD>{0, DIREG_DRV}, {DICS_FLAG_GLOBAL, 4}}) {
        EXPECT_EQ(SetupDiOpenDevRegKey(all.set, &data, scope, 0, keyType, KEY_READ), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
    }
    // The set outlives the device; its keys went with it.
    ASSERT_EQ(platform::devices::RemoveDevice(first.instanceId), 0u);
    // The set and the record are unchanged, so the failure shows that the call looks at the device
    // as it is now, not as it was when the set was made.
    EXPECT_EQ(SetupDiOpenDevRegKey(all.set, &data, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
    BYTE buffer[64];
    EXPECT_FALSE(
        SetupDiGetDeviceRegistryPropertyW(all.set, &data, SPDRP_DRIVER, nullptr, buffer, sizeof buffer, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_DEVINST);
}

TEST(DeviceNodes, NodeStatusFollowsPluggingAndRemoval)
{
    const InstalledDevice device = Install(u"A1", u"Stravo J82 Scanner");
    DEVINST node = 0;
    {
        // The set is closed at the end of this block, so the status calls below use the node
        // number with no set open.
        const SetDevices s(0);
        ASSERT_EQ(s.devices.size(), 1u);
        node = s.devices[0].DevInst;
    }
    ULONG status = 0;
    // Starts at a nonzero value so that the 0 expected below must have been written by the call.
    ULONG problem = 99;
    ASSERT_EQ(CM_Get_DevNode_Status(&status, &problem, node, 0), CR_SUCCESS);
    // Tests single bits, since the status may carry others.
    EXPECT_EQ(status & DN_STARTED, DN_STARTED);
    EXPECT_EQ(status & DN_HAS_PROBLEM, 0u);
    EXPECT_EQ(problem, 0u);

    ASSERT_EQ(platform::devices::SetDevicePresent(device.instanceId, false), 0u);
    // An unplugged device counts as no such node here, although it is still installed and plugging
    // it in brings the same node back.
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, node, 0), CR_NO_SUCH_DEVINST);
    ASSERT_EQ(platform::devices::SetDevicePresent(device.instanceId, true), 0u);
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, node, 0), CR_SUCCESS);
    // The node is plugged in again by now, so in this call and the next the flag and the null
    // pointer are the only things wrong.
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, node, 1), CR_INVALID_FLAG);
    EXPECT_EQ(CM_Get_DevNode_Status(nullptr, &problem, node, 0), CR_INVALID_POINTER);
    // Numbers that belong to no device give CR_INVALID_DEVINST, while a node that was known but is
    // gone gives CR_NO_SUCH_DEVINST.
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, 0, 0), CR_INVALID_DEVINST);
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, 0x7FFFFFFF, 0), CR_INVALID_DEVINST);

    // Installed again after removal, the device keeps its node.
    ASSERT_EQ(platform::devices::RemoveDevice(device.instanceId), 0u);
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, node, 0), CR_NO_SUCH_DEVINST);
    Install(u"A1", u"Stravo J82 Scanner");
    const SetDevices again(0);
    ASSERT_EQ(again.devices.size(), 1u);
    EXPECT_EQ(again.devices[0].DevInst, node);
    EXPECT_EQ(CM_Get_DevNode_Status(&status, &problem, node, 0), CR_SUCCESS);
}

// The device is installed unplugged on purpose: its keys must open even though a status query on
// such a node fails.
TEST(DeviceNodes, OpensTheHardwareAndSoftwareKeysOfANode)
{
    const InstalledDevice device = Install(u"A1", u"Stravo J82 Scanner", false);
    const SetDevices s(0);
    ASSERT_EQ(s.devices.size(), 1u);
    const DEVINST node = s.devices[0].DevInst;

    HKEY key = nullptr;
    ASSERT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE),
              CR_SUCCESS);
    EXPECT_EQ(ValueOf(key, u"SymbolicName"), u"\\??\\USB#VID_4A82&PID_0082#A1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
    RegCloseKey(key);
    // The software key is the one SetupAPI calls the driver key, recognised by the interface path
    // in SymbolicName.
    ASSERT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_SOFTWARE),
              CR_SUCCESS);
    EXPECT_EQ(ValueOf(key, u"SymbolicName"), device.interfacePath);
    RegCloseKey(key);

    // A missing hardware key is made only when asked for.
    ASSERT_EQ(
        RegDeleteTreeW(HKEY_LOCAL_MACHINE,
                       (u"SYSTEM\\CurrentControlSet\\Enum\\" + device.instanceId + u"\\Device Parameters").c_str()),
        ERROR_SUCCESS);
    // The variable still holds the handle closed above, so finding null afterwards shows that a
    // failed open clears it.
    EXPECT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE),
              CR_NO_SUCH_REGISTRY_KEY);
    EXPECT_EQ(key, nullptr);
    ASSERT_EQ(CM_Open_DevNode_Key(node, KEY_ALL_ACCESS, 0, RegDisposition_OpenAlways, &key, CM_REGISTRY_HARDWARE),
              CR_SUCCESS);
    RegCloseKey(key);
    // Opening once more without permission to create proves that the key now exists in the
    // registry.
    EXPECT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE),
              CR_SUCCESS);
    RegCloseKey(key);

    // From here each call has one bad argument: the key kind, the disposition, the result pointer
    // or the node.
    EXPECT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_USER),
              CR_INVALID_FLAG);
    EXPECT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, 7, &key, CM_REGISTRY_HARDWARE), CR_INVALID_FLAG);
    EXPECT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenExisting, nullptr, CM_REGISTRY_HARDWARE),
              CR_INVALID_POINTER);
    EXPECT_EQ(CM_Open_DevNode_Key(0, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE),
              CR_INVALID_DEVINST);
    ASSERT_EQ(platform::devices::RemoveDevice(device.instanceId), 0u);
    // Even when creation is allowed, a removed device gets no new key.
    EXPECT_EQ(CM_Open_DevNode_Key(node, KEY_READ, 0, RegDisposition_OpenAlways, &key, CM_REGISTRY_HARDWARE),
              CR_NO_SUCH_DEVINST);
}

}  // namespace
