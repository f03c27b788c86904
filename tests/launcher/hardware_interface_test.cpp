// The launcher interface object of the built AKJ82 module: discovery of the
// installed scanners in the device tree, the friendly-name list and the
// launcher profiles, the commands, the presentation and one page scanned
// through the data source its device key names.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "launcher/ak4pyrhal.h"
#include "launcher/hardware_interface.h"
#include "platform/base/wide_string.h"
#include "platform/com/class_factory.h"
#include "platform/com/task_memory.h"
#include "platform/devices/device_tree.h"
#include "platform/files/file_system.h"
#include "platform/files/known_folders.h"
#include "platform/files/modules.h"
#include "platform/files/windows_path.h"
#include "platform/gdi/ole_picture.h"
#include "platform/registry/registry.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/launcher/fake_source_fixture.h"
#include "tests/launcher/transfer_fixture.h"

namespace {

using namespace launchertest;
using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);

// Drives the scanner object through its COM interface against a scripted data source and a device
// tree filled by the tests. The fixture copies the source to its installed path, loads the built
// module and creates one scanner; a test then installs devices, runs discovery through
// IsInstalled, and sends commands or scans a page. Discovery comes before initialisation, because
// the device key it finds names the data source to open. Separate tests use a bare core to check
// the device path and the geometry derived from a window.
constexpr const char16_t* kDataSource = u"C:\\Windows\\twain_32\\J82\\J82.ds";

// Creates the folders from the top down, as CreateDirectoryW makes one level at a time. The search
// starts at index 3 to skip the drive root: for C:\Windows\twain_32\J82 it makes C:\Windows, then
// C:\Windows\twain_32, then the full path. Results are ignored, so folders that already exist do
// no harm.
void MakeFolders(const std::u16string& path)
{
    for (size_t at = path.find(u'\\', 3); at != std::u16string::npos; at = path.find(u'\\', at + 1))
        CreateDirectoryW(path.substr(0, at).c_str(), nullptr);
    CreateDirectoryW(path.c_str(), nullptr);
}

// Gives the path without creating it; a test that writes profiles calls MakeFolders first.
std::u16string ProfileFolder()
{
    WCHAR folder[MAX_PATH] = {};
    EXPECT_EQ(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, 0, folder), S_OK);
    return std::u16string(folder) + u"\\Lumexa\\Ankora 4.0\\Profiles";
}

std::string FileText(const std::u16string& path)
{
    FILE* file = std::fopen(platform::HostPathOf(path).c_str(), "rb");
    if (file == nullptr) return "<none>";
    char text[256] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    return std::string(text, got);
}

// Replaces what the file held. A failed open ends this helper with a test failure, but the calling
// test carries on.
void WriteFile(const std::u16string& path, const std::string& text)
{
    FILE* file = std::fopen(platform::HostPathOf(path).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

class HardwareInterfaceTest : public FakeSourceTest {
protected:
    // The data source lives where an installation puts it.
    std::u16string SourceToLoad() override
    {
        MakeFolders(u"C:\\Windows\\twain_32\\J82");
        // The last argument makes the copy fail if the target exists, so a file left there by an
        // earlier test would show up as a failure here.
        EXPECT_TRUE(CopyFileW(BuiltFile("FakeTwainSource.so").c_str(), kDataSource, TRUE));
        return kDataSource;
    }

    void SetUp() override
    {
        // The base goes first: it calls SourceToLoad, which puts the data source in place, and it
        // counts the global blocks before the scanner module is loaded.
        FakeSourceTest::SetUp();
        m_module = LoadLibraryW(BuiltFile("AKJ82.so").c_str());
        ASSERT_NE(m_module, nullptr);
        auto getClassObject = reinterpret_cast<GetClassObjectFunction>(GetProcAddress(m_module, "DllGetClassObject"));
        ASSERT_NE(getClassObject, nullptr);
        IClassFactory* factory = nullptr;
        ASSERT_EQ(getClassObject(CLSID_Scanner_J82, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IHardwareInterface, reinterpret_cast<void**>(&m_scanner)), S_OK);
        // The scanner holds its own reference, so the factory is not needed after the creation.
        factory->Release();
    }

    void TearDown() override
    {
        // The scanner is released while the module that holds its code is still loaded. The base
        // comes last, because it checks that the global blocks are back at their first count,
        // including those the scanner held.
        if (m_scanner != nullptr) m_scanner->Release();
        if (m_module != nullptr) FreeLibrary(m_module);
        FakeSourceTest::TearDown();
    }

    // A J82 in the device tree with its device key's values.
    platform::devices::InstalledDevice Install(const char16_t* serial, const char16_t* friendlyName,
                                               const char16_t* netName, bool present = true,
                                               const char16_t* dataSource = kDataSource)
    {
        platform::devices::UsbDeviceInstallation installation;
        installation.vendorId = 0x4A82;
        installation.productId = 0x0082;
        installation.instanceName = serial;
        installation.friendlyName = friendlyName;
        installation.endpoint = "unused.sock";
        installation.present = present;
        // These become the values of the device key that discovery reads. TWAIN_DS_PATH decides
        // which data source is opened, and Net_Name is what NetworkName returns.
        installation.deviceKeyValues = {{u"TWAIN_DS_PATH", dataSource},
                                        {u"INPROC_CLSID", u"{00000000-0000-0000-0000-000000000001}"},
                                        {u"HAL_CLSID", u"{00000000-0000-0000-0000-000000000002}"},
                                        {u"Net_Name", netName}};
        platform::devices::InstalledDevice installed;
        EXPECT_EQ(platform::devices::InstallUsbDevice(installation, &installed), 0u);
        return installed;
    }

    // The status starts at a value that is not OK, so a command that leaves it unwritten cannot
    // pass for a success. ScanCommand itself must return S_OK even when the command fails; the
    // failure is in the status alone.
    _AKSTATUS Command(_AKSCANCOMMAND command, _AKSCANINFO* info)
    {
        _AKSTATUS status = AKHARDWARE_STATUS_SYSTEMSTART;
        EXPECT_EQ(m_scanner->ScanCommand(command, info, &status), S_OK);
        return status;
    }

    // The buffer has the launcher's 14 bytes and starts as "unchanged", which tells a command that
    // wrote nothing from one that wrote an empty name. Value carries the pointer as a 32-bit
    // token, which is released once the command has returned.
    std::string NetworkName()
    {
        char name[14] = "unchanged";
        _AKSCANINFO info{};
        info.Value = FieldFromPointer(name);
        Command(AKSCAN_GET_NETWORKNAME, &info);
        platform::ReleasePointerToken(static_cast<std::uint32_t>(info.Value));
        return name;
    }

    // A null string is returned as "<null>", apart from an empty one. The caller owns the BSTR and
    // frees it; SysFreeString accepts null.
    std::u16string FriendlyName()
    {
        BSTR name = nullptr;
        EXPECT_EQ(m_scanner->get_FriendlyName(&name), S_OK);
        std::u16string text = name != nullptr ? std::u16string(name, SysStringLen(name)) : u"<null>";
        SysFreeString(name);
        return text;
    }

    // Sets the number and then runs discovery through IsInstalled, so that FriendlyName and
    // NetworkName describe the device just picked. The result is 1 when found and 0 when not; -1
    // would mean that nothing was written.
    LONG SetFriendlyNumber(LONG number)
    {
        _AKSCANINFO info{};
        info.Value = number;
        Command(AKSCAN_SET_FRIENDLY_NUMBER, &info);
        LONG installed = -1;
        EXPECT_EQ(m_scanner->IsInstalled(&installed), S_OK);
        return installed;
    }

    // The scanner module, separate from the base's private member of the same name, which holds
    // the data source.
    HMODULE m_module = nullptr;
    IHardwareInterface* m_scanner = nullptr;
};

TEST_F(HardwareInterfaceTest, TwoIdenticalScannersArePickedByTheFriendlyNumber)
{
    Install(u"A1", u"Stravo J82 Scanner", u"J82-FIRST");
    Install(u"B2", u"Stravo J82 Scanner #2", u"J82-SECOND");

    // Number 2 picks the name ending in "#2", while 0 picks the name with no suffix.
    EXPECT_EQ(SetFriendlyNumber(2), 1);
    EXPECT_EQ(FriendlyName(), u"Stravo J82 Scanner #2");
    EXPECT_EQ(NetworkName(), "J82-SECOND");
    EXPECT_EQ(SetFriendlyNumber(0), 1);
    EXPECT_EQ(FriendlyName(), u"Stravo J82 Scanner");
    EXPECT_EQ(NetworkName(), "J82-FIRST");
    // A discovery that finds nothing leaves no device key behind.
    EXPECT_EQ(SetFriendlyNumber(3), 0);
    EXPECT_EQ(NetworkName(), "");

    // A network name that does not fit the launcher's 14 bytes is left empty.
    Install(u"A1", u"Stravo J82 Scanner", u"A-NAME-TOO-LONG");
    // The new name has 15 characters, 16 bytes with its terminator. The device is still found;
    // only its network name is dropped, and it is not cut short to fit.
    EXPECT_EQ(SetFriendlyNumber(0), 1);
    EXPECT_EQ(NetworkName(), "");
}

TEST_F(HardwareInterfaceTest, AnUnpluggedScannerIsListedButNotFound)
{
    Install(u"A1", u"Stravo J82 Scanner", u"J82-FIRST");
    const auto second = Install(u"B2", u"Stravo J82 Scanner #2", u"J82-SECOND", false);
    // The second scanner is in the tree but not present, so discovery by its number fails.
    EXPECT_EQ(SetFriendlyNumber(2), 0);

    // This command takes no record. It leaves the names joined by colons where get_FriendlyName
    // reads them, and unplugged scanners are included.
    Command(AKSCAN_PUT_LIST_IN_FRIENDLY_NAME, nullptr);
    EXPECT_EQ(FriendlyName(), u"Stravo J82 Scanner:Stravo J82 Scanner #2");

    platform::devices::RemoveDevice(second.instanceId);
    // The command is run again to build the list without the removed device.
    Command(AKSCAN_PUT_LIST_IN_FRIENDLY_NAME, nullptr);
    EXPECT_EQ(FriendlyName(), u"Stravo J82 Scanner");
}

TEST_F(HardwareInterfaceTest, ANumberedScannersProfileIsSeededOnceAndNeverOverwritten)
{
    const std::u16string folder = ProfileFolder();
    MakeFolders(folder);
    WriteFile(folder + u"\\Stravo J82 Scanner.ak", "first scanner's profile");
    Install(u"A1", u"Stravo J82 Scanner", u"N1");
    Install(u"B2", u"Stravo J82 Scanner #2", u"N2");
    const auto third = Install(u"C3", u"Stravo J82 Scanner #3", u"N3");
    Install(u"D4", u"Stravo J82 Scanner #4/../../x", u"N4");
    WriteFile(folder + u"\\Stravo J82 Scanner #2.ak", "its own profile");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, third.deviceKeyPath.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    // The DWORD 1 in little-endian byte order.
    const BYTE one[4] = {1, 0, 0, 0};
    RegSetValueExW(key, u"Uninstalled", 0, REG_DWORD, one, 4);
    RegCloseKey(key);

    // Building the list also seeds the profiles: a numbered scanner without one gets a copy of the
    // unnumbered scanner's. The second has its own, the third is marked Uninstalled, and the
    // fourth has path separators in its name, so none of these three is written.
    Command(AKSCAN_PUT_LIST_IN_FRIENDLY_NAME, nullptr);
    EXPECT_EQ(FriendlyName(),
              u"Stravo J82 Scanner:Stravo J82 Scanner #2:Stravo J82 Scanner #3:Stravo J82 Scanner #4/../../x");
    EXPECT_EQ(FileText(folder + u"\\Stravo J82 Scanner #2.ak"), "its own profile");
    EXPECT_EQ(FileText(folder + u"\\Stravo J82 Scanner #3.ak"), "<none>");
    // Joined to the profile folder, the fourth name would climb out of it: the first ".." cancels
    // the scanner's own part and the second leaves Profiles, ending at x.ak one level up.
    EXPECT_EQ(FileText(ProfileFolder() + u"\\..\\x.ak"), "<none>");
    // A name with a slash or a backslash gives an empty path, so it cannot lead to another folder.
    EXPECT_EQ(LauncherProfilePath(u"Stravo J82 Scanner #4/../../x"), u"");
    EXPECT_EQ(LauncherProfilePath(u"a\\b"), u"");

    // Once the third is installed for good, its profile is seeded.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, third.deviceKeyPath.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegDeleteValueW(key, u"Uninstalled");
    RegCloseKey(key);
    Command(AKSCAN_PUT_LIST_IN_FRIENDLY_NAME, nullptr);
    EXPECT_EQ(FileText(folder + u"\\Stravo J82 Scanner #3.ak"), "first scanner's profile");
}

TEST_F(HardwareInterfaceTest, ThePresentationAndTheCommandsWithoutActions)
{
    LONG value = 0;
    SHORT events = 0;
    BSTR text = nullptr;
    EXPECT_EQ(m_scanner->get_HasISISSupport(&value), E_NOTIMPL);
    EXPECT_EQ(m_scanner->get_EventCount(&events), S_OK);
    // The nine events match F1 to F9 in the names; SIMPLEX and DUPLEX are not counted.
    EXPECT_EQ(events, 9);
    ASSERT_EQ(m_scanner->get_EventNames(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"SIMPLEX:DUPLEX:F1,F2,F3,F4,F5,F6,F7,F8,F9");
    SysFreeString(text);
    ASSERT_EQ(m_scanner->get_SupportedResolutions(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"200,300,600");  // no OEM1 module here
    SysFreeString(text);
    ASSERT_EQ(m_scanner->get_ShortName(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"J82");
    SysFreeString(text);
    ASSERT_EQ(m_scanner->get_SupportedImageCaps(&text), S_OK);
    EXPECT_EQ(std::u16string(text), u"CUSTOMDSDATA,MOIRE,INVERT,MULTITWAIN,MULTISCANNER,DUPLEX,FLIPBACKSIDE,DOUBLEFD");
    SysFreeString(text);
    EXPECT_EQ(m_scanner->get_HasMFButton(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(m_scanner->get_FriendlyName(nullptr), E_POINTER);
    GUID guid{};
    EXPECT_EQ(m_scanner->GetDevicePoperties(&guid), S_OK);
    EXPECT_TRUE(IsEqualGUID(guid, CLSID_Scanner_J82));
    // Indexes 0 to 2 are valid, so 3 is the first one refused.
    IPicture* picture = reinterpret_cast<IPicture*>(1);
    EXPECT_EQ(m_scanner->GetPresentation(3, &picture), E_INVALIDARG);
    EXPECT_EQ(m_scanner->GetPresentation(0, nullptr), E_POINTER);

    _AKSCANINFO info{};
    const char duplex[] = "DUPLEX";
    const char lower[] = "duplex";
    const char simplex[] = "SIMPLEX";
    // The name is matched by case: "duplex" leaves Duplex at 0, while "DUPLEX" sets it and
    // "SIMPLEX" clears it again. Each token is released before Value is given another.
    info.Value = FieldFromPointer(lower);
    EXPECT_EQ(Command(AKSCAN_CUSTOMIZE_EVENT, &info), AKHARDWARE_STATUS_OK);
    EXPECT_EQ(info.Duplex, 0);
    platform::ReleasePointerToken(static_cast<std::uint32_t>(info.Value));
    info.Value = FieldFromPointer(duplex);
    Command(AKSCAN_CUSTOMIZE_EVENT, &info);
    EXPECT_EQ(info.Duplex, 1);
    platform::ReleasePointerToken(static_cast<std::uint32_t>(info.Value));
    info.Value = FieldFromPointer(simplex);
    Command(AKSCAN_CUSTOMIZE_EVENT, &info);
    EXPECT_EQ(info.Duplex, 0);
    platform::ReleasePointerToken(static_cast<std::uint32_t>(info.Value));

    for (const auto& [command, expected] : {std::pair{AKSCAN_GETMINHEIGHT, 200},
                                            {AKSCAN_GETMINWIDTH, 200},
                                            {AKSCAN_GET_MIN_ADF_LONG_DOC_LIMIT, 14000},
                                            {AKSCAN_GET_SCANNER_TYPE, 1},
                                            {AKSCAN_ISBORDERFILLENABLED, 0}}) {
        // Value starts at -5 so that an expected 0 proves a write.
        info.Value = -5;
        EXPECT_EQ(Command(command, &info), AKHARDWARE_STATUS_OK);
        EXPECT_EQ(info.Value, expected) << command;
        EXPECT_EQ(Command(command, nullptr), AKHARDWARE_STATUS_OK);  // no record: nothing to write
    }
    EXPECT_EQ(Command(AKSCAN_CALIBRATE, &info), AKHARDWARE_STATUS_OK);

    // Without a device found there is no data source to open.
    EXPECT_EQ(Command(AKSCAN_INITIALIZE, &info), AKHARDWARE_STATUS_FAIL);
    LONG error = 0;
    // The message starts non-null, so the null checked below must have been written by
    // GetLastError. The error is the status of the failed initialisation.
    BSTR message = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(m_scanner->GetLastError(&error, &message), S_OK);
    EXPECT_EQ(static_cast<ULONG>(error), static_cast<ULONG>(AKHARDWARE_STATUS_FAIL));
    EXPECT_EQ(message, nullptr);
    EXPECT_EQ(m_scanner->GetLastError(nullptr, &message), E_POINTER);
}

TEST_F(HardwareInterfaceTest, DefaultsComeAs232BytesLaidOutAsTheLaunchersRecord)
{
    _AKSCANINFO* defaults = nullptr;
    EXPECT_EQ(m_scanner->GetDefaults(nullptr), E_POINTER);
    ASSERT_EQ(m_scanner->GetDefaults(&defaults), S_OK);
    unsigned char bytes[232];
    // Ties the compiled record to the 232 bytes checked below; a field added or resized stops the
    // build here.
    static_assert(sizeof(_AKSCANINFO) == sizeof bytes);
    // The bytes are copied out first because the caller owns the record and frees it with
    // CoTaskMemFree.
    std::memcpy(bytes, defaults, sizeof bytes);
    CoTaskMemFree(defaults);
    // Builds a little-endian 32-bit value from four bytes: 00 FA 00 00 gives 0xFA00, which is
    // 64000.
    auto at = [&bytes](size_t offset) {
        return static_cast<ULONG>(bytes[offset]) | (static_cast<ULONG>(bytes[offset + 1]) << 8) |
               (static_cast<ULONG>(bytes[offset + 2]) << 16) | (static_cast<ULONG>(bytes[offset + 3]) << 24);
    };
    const std::map<size_t, ULONG> expected = {
        {8, 2},      {20, 600},     {24, 600},        {28, 16},   {32, 8500}, {36, 14000}, {40, 8500},  {44, 236000},
        {48, 50},    {52, 0x40000}, {56, 0x38222407}, {60, 2550}, {64, 319},  {68, 3300},  {72, 4},     {76, 24},
        {80, 50},    {84, 50},      {88, 50},         {92, 300},  {96, 300},  {100, 185},  {104, 185},  {108, 185},
        {120, 2550}, {124, 3300},   {156, 4},         {160, 1},   {200, 1},   {204, 1},    {212, 64000}};
    // Walks the record in 58 steps of four bytes. Offsets that are not in the map must be zero, so
    // a value that moves fails at both its old and its new place.
    for (size_t offset = 0; offset < 232; offset += 4) {
        const auto found = expected.find(offset);
        EXPECT_EQ(at(offset), found == expected.end() ? 0u : found->second) << "offset " << offset;
    }
}

TEST_F(HardwareInterfaceTest, APageScannedThroughTheDataSourceOfTheDeviceKey)
{
    Install(u"A1", u"Stravo J82 Scanner", u"N1");
    LONG installed = 0;
    // Discovery has to run before AKSCAN_INITIALIZE, which opens the data source of the device it
    // found.
    ASSERT_EQ(m_scanner->IsInstalled(&installed), S_OK);
    ASSERT_EQ(installed, 1);
    // TWAIN's FIX32 is a 16.16 fixed-point number, so 14 is given as 14 * 65536 = 917504.
    Script().caps[ICAP_PHYSICALHEIGHT] = FakeCapability{TWTY_FIX32, TWON_ONEVALUE, {Fix(14)}};
    Script().pages = {ColourPage(1, 8, 4, 24)};

    _AKSCANINFO* defaults = nullptr;
    ASSERT_EQ(m_scanner->GetDefaults(&defaults), S_OK);
    _AKSCANINFO info = *defaults;
    CoTaskMemFree(defaults);
    info.Duplex = 0;
    ASSERT_EQ(Command(AKSCAN_INITIALIZE, &info), AKHARDWARE_STATUS_OK);
    LONG written = -1;
    // Config moves no image data, so it is called with no buffer and must set written to 0.
    ASSERT_EQ(m_scanner->Scan(AKSCAN_CONFIG, &info, 0, nullptr, &written), S_OK);
    EXPECT_EQ(written, 0);

    std::vector<BYTE> buffer(64);
    // A start with a size of zero and a scan with a null buffer are both refused, and neither
    // prevents the proper start that follows.
    EXPECT_EQ(m_scanner->Scan(AKSCAN_START, &info, 0, buffer.data(), &written),
              static_cast<HRESULT>(AKHARDWARE_STATUS_FAIL));
    EXPECT_EQ(m_scanner->Scan(AKSCAN_SCAN, &info, 64, nullptr, &written), static_cast<HRESULT>(AKHARDWARE_STATUS_FAIL));
    // A line takes 8 * 3 = 24 bytes. Two lines fill 48 of the 64 bytes and a third would need 72,
    // so the rest of the buffer stays unused.
    ASSERT_EQ(m_scanner->Scan(AKSCAN_START, &info, 64, buffer.data(), &written), S_OK);
    EXPECT_EQ(written, 48);  // the first block comes with the start: two whole lines
    std::vector<unsigned char> page(buffer.begin(), buffer.begin() + written);
    // Blocks are appended until a call succeeds with zero bytes, which marks the end of the page.
    // A failing call leaves the test, so the loop cannot spin on an error.
    do {
        ASSERT_EQ(m_scanner->Scan(AKSCAN_SCAN, &info, 64, buffer.data(), &written), S_OK);
        page.insert(page.end(), buffer.begin(), buffer.begin() + written);
    } while (written != 0);
    EXPECT_EQ(page, PatternPage(1, 8, 4, 24, true));
    ASSERT_EQ(m_scanner->Scan(AKSCAN_FINISH, &info, 0, nullptr, &written), S_OK);
    EXPECT_EQ(info.Value, 1);
    EXPECT_EQ(Command(AKSCAN_GETADFSTATUS, &info), AKHARDWARE_STATUS_ADF_EMPTY);
    EXPECT_EQ(Command(AKSCAN_UNINITIALIZE, &info), AKHARDWARE_STATUS_OK);
}

TEST_F(HardwareInterfaceTest, ADataSourceIsLoadedOnlyFromAFullPath)
{
    Install(u"A1", u"Stravo J82 Scanner", u"N1", true, u"J82.ds");
    LONG installed = 0;
    ASSERT_EQ(m_scanner->IsInstalled(&installed), S_OK);
    // The device itself is found, which puts the failure below down to the bare file name in its
    // key.
    ASSERT_EQ(installed, 1);
    _AKSCANINFO info{};
    EXPECT_EQ(Command(AKSCAN_INITIALIZE, &info), AKHARDWARE_STATUS_FAIL);
    // An empty trace shows that the source was sent nothing at all.
    EXPECT_TRUE(Script().trace.empty());
}

// The core on its own, as the discovery leaves it.
class DiscoveryCore : public CAK4PYRHAL {
public:
    // Sets what discovery matches against: the base name and a hardware id whose VID and PID are
    // the vendor and product numbers the test installs.
    DiscoveryCore()
    {
        m_baseFriendlyName = u"Stravo J82 Scanner";
        m_friendlyName = m_baseFriendlyName.c_str();
        m_hardwareId = u"USB\\VID_4A82&PID_0082";
        m_defaults.SupportedDataTypes = AKSCANMODE_SUPPORT_MULTISCANNER;
    }
};

TEST(ScannerDiscovery, TheDevicePathIsTheImageInterfaceOfTheUsbSymbolicName)
{
    j82test::ScopedTimeScale fast(0.01);  // the key's missing values are read six times
    platform::devices::UsbDeviceInstallation installation;
    installation.vendorId = 0x4A82;
    installation.productId = 0x0082;
    installation.instanceName = u"Sn01";
    installation.friendlyName = u"Stravo J82 Scanner";
    installation.deviceKeyValues = {{u"TWAIN_DS_PATH", kDataSource}};
    ASSERT_EQ(platform::devices::InstallUsbDevice(installation, nullptr), 0u);
    DiscoveryCore core;
    LONG found = 0;
    ASSERT_EQ(core.IsInstalled(&found), S_OK);
    EXPECT_EQ(found, 1);
    // The instance name Sn01 comes back in lower case, and the path ends in the image class
    // interface instead of the USB device one.
    EXPECT_EQ(core.DevicePath(), u"\\\\?\\usb#vid_4a82&pid_0082#sn01#{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
    EXPECT_EQ(core.DataSourcePath(), kDataSource);  // INPROC_CLSID and HAL_CLSID missing: still found

    // Two strings separated by a null, with the identifier last in the first and first in the
    // second. The length is passed in characters and the count of 2 shows that the search goes on
    // past the null. Both identifiers have the same length, so they can be replaced in place.
    char16_t multi[] = u"a{a5dcbf10-6530-11d2-901f-00c04fb951ed}\0{a5dcbf10-6530-11d2-901f-00c04fb951ed}b\0";
    EXPECT_EQ(DevicePathToImageInterface(multi, sizeof multi / sizeof multi[0]), 2);
    // Reading stops at the first null, so this compares the first string alone.
    EXPECT_EQ(std::u16string(multi), u"a{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
}

// Config's geometry from the window, before the data source sees it.
struct DerivationCase {
    _AKSCANMODE dataType;
    _AKSCANWINDOW window;
    // The window is left, top, right, bottom: lines are bottom minus top and the width is right
    // minus left.
    LONG lines, widthPixels, pixelBits, widthBytes;
};

TEST(CoreConfig, DerivesTheGeometryFromTheWindow)
{
    // The grey row gives 150 - 50 = 100 lines and 201 - 100 = 101 pixels of one byte each. Colour
    // takes three bytes a pixel, 2550 * 3 = 7650. One-bit lines round up to whole bytes: 2550 / 8
    // = 318.75 gives 319, and 9 pixels need 2 bytes. COLOR48 is expected to come out as one bit a
    // pixel, so 10 pixels take 2 bytes.
    const DerivationCase cases[] = {
        {AKSCANMODE_COLOR, {0, 0, 2550, 3300}, 3300, 2550, 24, 7650},
        {AKSCANMODE_GREY, {100, 50, 201, 150}, 100, 101, 8, 101},
        {AKSCANMODE_BITONAL, {0, 0, 2550, 3300}, 3300, 2550, 1, 319},
        {AKSCANMODE_BITONAL, {0, 0, 9, 1}, 1, 9, 1, 2},
        {AKSCANMODE_COLOR48, {0, 0, 10, 10}, 10, 10, 1, 2},
    };
    for (const DerivationCase& c : cases) {
        DiscoveryCore core;  // no wrapper: the derivation, then a failure
        _AKSCANINFO info{};
        info.DataType = c.dataType;
        info.Window = c.window;
        info.PagesScanned = 5;
        // The results are written into the record before the failure is returned, so they can be
        // checked even though Config did not succeed.
        EXPECT_EQ(core.Config(&info), AKHARDWARE_STATUS_FAIL);
        EXPECT_EQ(info.Lines, c.lines);
        EXPECT_EQ(info.WidthPixels, c.widthPixels);
        EXPECT_EQ(info.PixelBits, c.pixelBits);
        EXPECT_EQ(info.WidthBytes, c.widthBytes);
        // The page count is cleared too, from 5 to 0, in spite of the failure.
        EXPECT_EQ(info.PagesScanned, 0);
    }
}

}  // namespace

namespace {

// The presentation pictures, read back from the icons they hold.
TEST_F(HardwareInterfaceTest, PresentationPicturesAreTheBitmapsImagesAndTheIconAt48Pixels)
{
    // Taken before the first picture exists, to be compared after the last one is released.
    const size_t icons = platform::gdi::LiveIconCount();
    std::vector<platform::gdi::ImageModel> images;
    for (ULONG index = 0; index < 3; ++index) {
        IPicture* picture = nullptr;
        ASSERT_EQ(m_scanner->GetPresentation(index, &picture), S_OK) << index;
        SHORT type = 0;
        OLE_XSIZE_HIMETRIC width = 0;
        OLE_YSIZE_HIMETRIC height = 0;
        OLE_HANDLE handle = 0;
        ASSERT_EQ(picture->get_Type(&type), S_OK);
        EXPECT_EQ(type, PICTYPE_ICON);
        picture->get_Width(&width);
        picture->get_Height(&height);
        // Sizes are in hundredths of a millimetre at 96 pixels an inch: 36 * 2540 / 96 = 952.5,
        // rounded up to 953, and 48 * 2540 / 96 = 1270.
        EXPECT_EQ(width, index < 2 ? 953 : 1270);
        EXPECT_EQ(height, width);
        picture->get_Handle(&handle);
        const auto model = platform::gdi::IconModel(reinterpret_cast<HICON>(static_cast<ULONG_PTR>(handle)));
        ASSERT_TRUE(model);
        EXPECT_EQ(model->width, index < 2 ? 36 : 48);
        EXPECT_EQ(model->height, model->width);
        // The model is copied before the release, because the picture owns the icon and destroys
        // it when it goes.
        images.push_back(*model);
        picture->Release();
    }
    // The corners are see-through; the scanner and its sheet (at a third
    // of the height) are not. The two bitmap images differ (the second shows
    // two sheets).
    for (const auto& image : images) {
        // The mask is stored row by row, so a point is at y * width + x.
        const auto at = [&image](int x, int y) {
            return image
                .transparent[static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x)];
        };
        EXPECT_EQ(image.transparent.front(), 1);
        EXPECT_EQ(image.transparent.back(), 1);
        // Samples the middle column at two thirds and one third of the height: (18, 24) and (18,
        // 12) in the 36-pixel images, (24, 32) and (24, 16) in the 48-pixel one.
        EXPECT_EQ(at(image.width / 2, image.height * 2 / 3), 0);
        EXPECT_EQ(at(image.width / 2, image.height / 3), 0);
    }
    EXPECT_NE(images[0].pixels, images[1].pixels);
    EXPECT_EQ(images[2].bitsPerPixel, 32);
    // Each picture took its icon with it.
    EXPECT_EQ(platform::gdi::LiveIconCount(), icons);
    EXPECT_EQ(platform::gdi::LivePictureCount(), 0u);
}

}  // namespace
