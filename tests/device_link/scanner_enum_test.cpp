// Scanner discovery: which interface paths are the model's, the walk over
// the present still-image interfaces, and the driver's scanner list.
#include "driver/device/scanner_enum.h"
#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_exports.h"
#include "platform/devices/devices.h"
#include "sim/device_installation.h"
#include "tests/common/device_link/link_fixture.h"

namespace linktest {
namespace {

// The ids to look for, and whether the path must be taken as theirs.
struct PathCase {
    const char16_t* path;
    DWORD vid;
    DWORD pid;
    bool recognised;
};

TEST(RecognizeDevice, WantsTheVendorAndTheProductInLowerCase)
{
    const char16_t* j82 = u"\\\\?\\usb#vid_4a82&pid_0082#sim82000001#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
    // A wanted product of 0xFFFF accepts pid_0083 as well, but the vendor must still match:
    // vid_4a83 is refused. A wanted vendor of 0xFFFF is no such wildcard and refuses even the
    // scanner's own path.
    const PathCase kCases[] = {
        {j82, 0x4A82, 0x0082, true},
        {u"\\\\?\\USB#VID_4A82&PID_0082#SIM82000001#{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}", 0x4A82, 0x0082, false},
        {u"\\\\?\\usb#vid_4a82&pid_0083#x#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", 0x4A82, 0x0082, false},
        {u"\\\\?\\usb#vid_4a82&pid_0083#x#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", 0x4A82, 0xFFFF, true},
        {u"\\\\?\\usb#vid_4a83&pid_0082#x#{6bdd1fc6-810f-11d0-bec7-08002be2092f}", 0x4A82, 0xFFFF, false},
        {j82, 0xFFFF, 0x0082, false},
        {j82, 0xFFFF, 0xFFFF, false},
        // Zero-filled to at least four digits.
        {u"\\\\?\\usb#vid_0012&pid_0007#x", 0x12, 0x7, true},
        {u"\\\\?\\usb#vid_12&pid_7#x", 0x12, 0x7, false},
        // Anywhere in the path, in any order.
        {u"pid_0082 and later vid_4a82", 0x4A82, 0x0082, true},
    };
    CScannerEnum scanners;
    for (const PathCase& c : kCases) {
        // The wanted ids are plain members, so one enumerator serves for the whole table once they
        // are set before the call.
        scanners.m_dwVID = c.vid;
        scanners.m_dwPID = c.pid;
        EXPECT_EQ(scanners.RecognizeDevice(c.path), c.recognised)
            << platform::Utf16ToUtf8(c.path) << " vid " << std::hex << c.vid << " pid " << c.pid;
    }
}

// The serial number ends up in lower case in the interface path, B2 as #b2#, which tells devices
// of one model apart.
sim::ModelProfile WithSerial(const char* serial)
{
    sim::ModelProfile profile = sim::J82Profile();
    profile.usbSerialNumber = serial;
    return profile;
}

// Walks three times: with nothing installed, with four devices of which two qualify, and with a
// vendor id that matches none.
TEST(FindScanners, ListsThePresentScannersOfTheModelInTheOrderFound)
{
    j82test::InstalledRecordingLog log;
    SetLinkLogLevels(kAllLevels);
    CScannerEnum scanners;
    scanners.m_dwVID = 0x4A82;
    scanners.m_dwPID = 0x0082;
    EXPECT_FALSE(scanners.FindScanners());
    EXPECT_TRUE(scanners.GetDeviceList().empty());
    EXPECT_TRUE(log->Contains(u"FindScanners Exit [FALSE]"));

    platform::devices::UsbDeviceInstallation other;
    other.vendorId = 0x1234;
    other.productId = 0x0082;
    other.instanceName = u"OTHER";
    other.friendlyName = u"Another Scanner";
    // Same product id, other vendor: the walk has to meet this device and skip it, which the log
    // line below shows.
    ASSERT_EQ(platform::devices::InstallUsbDevice(other), 0u);
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner1", WithSerial("B2")), 0u);
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner0", WithSerial("A1")), 0u);
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner2", WithSerial("C3")), 0u);
    // C3 is the right model but no longer present, so it must be missing from the list.
    ASSERT_EQ(platform::devices::SetDevicePresent(sim::SimulatedInstanceId(WithSerial("C3")), false), 0u);

    ASSERT_TRUE(scanners.FindScanners());
    const std::u16string a1 = u"\\\\?\\usb#vid_4a82&pid_0082#a1#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
    const std::u16string b2 = u"\\\\?\\usb#vid_4a82&pid_0082#b2#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
    const std::u16string otherPath = u"\\\\?\\usb#vid_1234&pid_0082#other#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
    // B2 was installed before A1, yet a1 comes first: the list does not follow the order of
    // installation.
    EXPECT_EQ(scanners.GetDeviceList(), (std::vector<std::u16string>{a1, b2}));
    EXPECT_TRUE(log->Contains(u"Device " + a1 + u" recognized, adding to list"));
    EXPECT_TRUE(log->Contains(u"Device " + otherPath + u" not recognized, skipping"));
    EXPECT_TRUE(log->Contains(u"FindScanners Exit [TRUE]"));

    // A second walk starts from an empty list.
    scanners.m_dwVID = 0xFFFF;
    // Vendor 0xFFFF matches no path, so a1 and b2 would still show here if the list were not
    // emptied first.
    EXPECT_FALSE(scanners.FindScanners());
    EXPECT_TRUE(scanners.GetDeviceList().empty());
    SetLinkLogLevels(0);
}

// Asks through the driver's control call instead of the enumerator, and compares the whole XML
// text, tabs and line ends included.
TEST(GetScanners, ListsAnInstalledSimulatedScannerInTheDeviceList)
{
    sim::InstalledDevice scanner("scanner0");
    ASSERT_EQ(scanner.Status(), 0u);
    sim::ModelProfile second = WithSerial("SIM82000002");
    ASSERT_EQ(sim::InstallSimulatedDevice("scanner1", second), 0u);

    // Both start as null: the call must fill xml and leave error alone.
    BSTR xml = nullptr;
    BSTR error = nullptr;
    ASSERT_EQ(Control(nullptr, PYRLLD_CC_GET_SCANNERS, nullptr, &xml, nullptr, 0, nullptr, nullptr, &error), 1);
    ASSERT_NE(xml, nullptr);
    // The ids count up from 0. The paths contain &, which XML does not allow as plain text, so
    // they stand in CDATA sections.
    EXPECT_EQ(std::u16string(xml),
              u"<DeviceList ScannerModel=\"J82\">\r\n"
              u"\t<DeviceID ID=\"0\"><![CDATA[\\\\?\\usb#vid_4a82&pid_0082#sim82000001#"
              u"{6bdd1fc6-810f-11d0-bec7-08002be2092f}]]></DeviceID>\r\n"
              u"\t<DeviceID ID=\"1\"><![CDATA[\\\\?\\usb#vid_4a82&pid_0082#sim82000002#"
              u"{6bdd1fc6-810f-11d0-bec7-08002be2092f}]]></DeviceID>\r\n"
              u"</DeviceList>");
    EXPECT_EQ(error, nullptr);
    // The caller owns the returned BSTR and frees it.
    SysFreeString(xml);
}

}  // namespace
}  // namespace linktest
