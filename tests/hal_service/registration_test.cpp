// J82HQ's registration switches, run as the installation runs them: the
// AppID, the class with its ProgIDs, the Windows service and the device-key
// values they leave in the registry, and what unregistration takes away.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "hal/api/instance_selection.h"
#include "hal/service/j82hq/app_id_permissions.h"
#include "platform/base/wide_string.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/windows/message_box.h"
#include "support/utilities/program_folders.h"
#include "tests/common/hal_program/hal_program.h"
#include "tests/common/registry_dump.h"

namespace j82test {
namespace {

constexpr const char16_t* kAppIdKey = u"AppID\\{4DE0780B-BDCC-480B-A31C-3E048CD76AE8}";
constexpr const char16_t* kClassKey = u"CLSID\\{9482D2BC-0E08-4F00-BC5F-0AD57F168E18}";
constexpr const char16_t* kServiceKey = u"SYSTEM\\CurrentControlSet\\Services\\J82HQ_0003_3";
constexpr const char16_t* kSymbolic = u"\\\\?\\usb#vid_1234&pid_5678#0003#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

std::vector<std::string> ClassesDump(HKEY root, const std::u16string& prefix)
{
    std::vector<std::string> lines;
    for (const char16_t* path : {kAppIdKey, u"AppID\\J82HQ_0003_3.EXE", u"PYRHALJ82Service.PYRHALJ82_3",
                                 u"PYRHALJ82Service.PYRHALJ82_3.1", kClassKey}) {
        DumpRegistryTree(root, prefix + path, path, lines);
    }
    return lines;
}

std::string Hex(const std::vector<BYTE>& bytes)
{
    std::string text = "hex:";
    char buffer[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += buffer;
    }
    return text;
}

// The permissions: self-relative, owner and group the user, one entry
// granting COM execution (1) to Everyone.
std::vector<BYTE> ExpectedPermissions()
{
    const std::vector<BYTE> user = platform::CurrentUserSid();
    const auto ownerAt = static_cast<BYTE>(20 + 28);
    const auto groupAt = static_cast<BYTE>(ownerAt + user.size());
    std::vector<BYTE> bytes = {0x01, 0x00, 0x04, 0x80, ownerAt, 0, 0, 0, groupAt, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0,
                               // the access list: revision 2, 28 bytes, one entry
                               0x02, 0x00, 0x1C, 0x00, 0x01, 0x00, 0x00, 0x00,
                               // allowed, no flags, 20 bytes, right 1, S-1-1-0
                               0x00, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                               0x01, 0x00, 0x00, 0x00, 0x00};
    // Reserved first: without it g++ 12 at -O2 falsely reports the inlined
    // second insert's copy as out of bounds (-Warray-bounds).
    bytes.reserve(bytes.size() + 2 * user.size());
    bytes.insert(bytes.end(), user.begin(), user.end());
    bytes.insert(bytes.end(), user.begin(), user.end());
    return bytes;
}

// Joined by append: a literal + temporary string draws a false -Wrestrict
// from g++ 12 at -O2 and above.
std::string Quoted(const std::u16string& path) { return std::string("\"").append(platform::Narrow(path)).append("\""); }

class Registration : public testing::Test {
protected:
    void SetUp() override
    {
        std::u16string folder;
        ASSERT_TRUE(GetProgramFilesFolder(u"J82", folder));
        // Under the program files folder: the path holds blanks.
        m_program = InstallHalProgram(folder, u"J82HQ_0003_3.exe");
        WriteMachineStrings(HalDeviceKeyPath(u"0003"), {{u"SymbolicName", kSymbolic}});
    }
    void TearDown() override
    {
        WaitUntil([] { return ProcessesOfThisRoot("J82HQ_0003_3.exe").empty(); });
        // Nothing in the registration needs an answer from a user.
        EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
    }

    std::vector<std::string> ExpectedClasses(bool service)
    {
        const std::string permissions = Hex(ExpectedPermissions());
        std::vector<std::string> lines = {"AppID\\{4DE0780B-BDCC-480B-A31C-3E048CD76AE8}", "  @ = J82HQ_0003_3"};
        if (service) lines.push_back("  LocalService = J82HQ_0003_3");
        lines.insert(lines.end(), {"  LaunchPermission = " + permissions, "  AccessPermission = " + permissions});
        if (!m_permissionsExpected && !service) lines.resize(2);
        const std::vector<std::string> rest = {
            "AppID\\J82HQ_0003_3.EXE",
            "  AppID = {4DE0780B-BDCC-480B-A31C-3E048CD76AE8}",
            "PYRHALJ82Service.PYRHALJ82_3",
            "  @ = PYRHALJ82_3 Class",
            "PYRHALJ82Service.PYRHALJ82_3\\CLSID",
            "  @ = {9482D2BC-0E08-4F00-BC5F-0AD57F168E18}",
            "PYRHALJ82Service.PYRHALJ82_3\\CurVer",
            "  @ = PYRHALJ82Service.PYRHALJ82_3.1",
            "PYRHALJ82Service.PYRHALJ82_3.1",
            "  @ = PYRHALJ82_3 Class",
            "PYRHALJ82Service.PYRHALJ82_3.1\\CLSID",
            "  @ = {9482D2BC-0E08-4F00-BC5F-0AD57F168E18}",
            "CLSID\\{9482D2BC-0E08-4F00-BC5F-0AD57F168E18}",
            "  @ = PYRHALJ82_3 Class",
            "  AppID = {4DE0780B-BDCC-480B-A31C-3E048CD76AE8}",
            "CLSID\\{9482D2BC-0E08-4F00-BC5F-0AD57F168E18}\\Implemented Categories",
            "CLSID\\{9482D2BC-0E08-4F00-BC5F-0AD57F168E18}\\Implemented Categories\\"
            "{011892E1-ADAA-4936-865A-2DBDE9AB0CFC}",
            "CLSID\\{9482D2BC-0E08-4F00-BC5F-0AD57F168E18}\\LocalServer32",
            "  @ = " + Quoted(m_program),
            "CLSID\\{9482D2BC-0E08-4F00-BC5F-0AD57F168E18}\\ProgID",
            "  @ = PYRHALJ82Service.PYRHALJ82_3.1",
            "CLSID\\{9482D2BC-0E08-4F00-BC5F-0AD57F168E18}\\TypeLib",
            "  @ = {B8406195-59CD-4811-BFB0-E8FB4CFCA37F}",
            "CLSID\\{9482D2BC-0E08-4F00-BC5F-0AD57F168E18}\\VersionIndependentProgID",
            "  @ = PYRHALJ82Service.PYRHALJ82_3",
        };
        lines.insert(lines.end(), rest.begin(), rest.end());
        return lines;
    }
    std::vector<std::string> ExpectedService()
    {
        return {"SYSTEM\\CurrentControlSet\\Services\\J82HQ_0003_3",
                "  Type = dword:0x00000010",
                "  Start = dword:0x00000002",
                "  ErrorControl = dword:0x00000001",
                "  ImagePath = expand:" + Quoted(m_program),
                "  DisplayName = J82HQ_0003_3",
                "  DependOnService = multi:RPCSS",
                "  ObjectName = LocalSystem"};
    }

    // Starts the installed service and waits until it runs.
    void StartService()
    {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = OpenServiceW(manager, u"J82HQ_0003_3", SERVICE_ALL_ACCESS);
        ASSERT_NE(service, nullptr);
        ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
        EXPECT_TRUE(WaitUntil([service] {
            SERVICE_STATUS status{};
            return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
        }));
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    }

    std::u16string m_program;
    bool m_permissionsExpected = true;
};

TEST_F(Registration, ServiceWritesAppIdClassServiceAndDeviceKey)
{
    ASSERT_EQ(RunHalProgram(m_program, u"-Service"), 0u);
    EXPECT_EQ(ClassesDump(HKEY_CLASSES_ROOT, u""), ExpectedClasses(true));
    EXPECT_EQ(DumpRegistryTree(HKEY_LOCAL_MACHINE, kServiceKey), ExpectedService());
    const std::vector<std::string> deviceKey = {
        "SYSTEM\\CurrentControlSet\\Control\\Class\\{6bdd1fc6-810f-11d0-bec7-08002be2092f}\\0003",
        "  SymbolicName = " + platform::Narrow(kSymbolic),
        "  HAL_CLSID = {9482D2BC-0E08-4F00-BC5F-0AD57F168E18}",
        "  INPROC_CLSID = {0E54940D-BEBE-4CF6-A215-992353136FB9}",
        "  CONFIG_UI = J82UI.dll",
        "  WIA_DRIVER = J82WIAT.DLL",
        "  WIA_UI = J82WUI.DLL",
        "  FIRMWARE_UPDATER = PYRFWUpdQT57.exe",
        "  COLOR_QA = ColorQA.xml",
        "  STI_ESC = dword:0x00000000",
        "  IMAGE_PROCESSING = OEM1"};
    EXPECT_EQ(DumpRegistryTree(HKEY_LOCAL_MACHINE, HalDeviceKeyPath(u"0003")), deviceKey);
}

// A local server: the class without LocalService; an installed service is
// deleted (the permissions of the earlier service registration stay).
TEST_F(Registration, RegServerOverAnInstalledServiceDeletesIt)
{
    ASSERT_EQ(RunHalProgram(m_program, u"-Service"), 0u);
    ASSERT_EQ(RunHalProgram(m_program, u"-RegServer"), 0u);
    EXPECT_EQ(ClassesDump(HKEY_CLASSES_ROOT, u""), ExpectedClasses(false));
    EXPECT_TRUE(DumpRegistryTree(HKEY_LOCAL_MACHINE, kServiceKey).empty());

    // Alone, RegServer writes no permissions.
    ASSERT_EQ(RunHalProgram(m_program, u"-UnregServer"), 0u);
    ASSERT_EQ(RunHalProgram(m_program, u"/regserver"), 0u);
    m_permissionsExpected = false;
    EXPECT_EQ(ClassesDump(HKEY_CLASSES_ROOT, u""), ExpectedClasses(false));
}

// The running service is stopped and deleted, and the second run ends with
// the service installed again (not with one that is only marked for
// delete and goes once it has stopped).
TEST_F(Registration, ServiceTwiceWhileRunningEndsInstalled)
{
    ASSERT_EQ(RunHalProgram(m_program, u"-Service"), 0u);
    StartService();
    ASSERT_EQ(RunHalProgram(m_program, u"-Service"), 0u);
    EXPECT_EQ(DumpRegistryTree(HKEY_LOCAL_MACHINE, kServiceKey), ExpectedService());
    EXPECT_EQ(ClassesDump(HKEY_CLASSES_ROOT, u""), ExpectedClasses(true));
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, u"J82HQ_0003_3", SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status{};
    EXPECT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

TEST_F(Registration, UnregServerLeavesNothing)
{
    ASSERT_EQ(RunHalProgram(m_program, u"-Service"), 0u);
    StartService();
    ASSERT_EQ(RunHalProgram(m_program, u"-UnregServer"), 0u);
    EXPECT_TRUE(ClassesDump(HKEY_CLASSES_ROOT, u"").empty());
    EXPECT_TRUE(DumpRegistryTree(HKEY_LOCAL_MACHINE, kServiceKey).empty());
    // The kept parents stay.
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"AppID", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
}

// Per-user: the scripts and the AppID values go under the user's classes.
TEST_F(Registration, PerUserSwitchesWriteTheUsersClasses)
{
    ASSERT_EQ(RunHalProgram(m_program, u"-RegServerPerUser"), 0u);
    m_permissionsExpected = false;
    EXPECT_EQ(ClassesDump(HKEY_CURRENT_USER, u"Software\\Classes\\"), ExpectedClasses(false));
    EXPECT_TRUE(ClassesDump(HKEY_LOCAL_MACHINE, u"Software\\Classes\\").empty());
    ASSERT_EQ(RunHalProgram(m_program, u"-UnregServerPerUser"), 0u);
    EXPECT_TRUE(ClassesDump(HKEY_CURRENT_USER, u"Software\\Classes\\").empty());
}

// Without a four-digit device-key number the class and AppID are
// registered; the device key is left as it is.
TEST_F(Registration, NoDeviceKeyNumberRegistersTheClassOnly)
{
    std::u16string folder;
    ASSERT_TRUE(GetProgramFilesFolder(u"J82", folder));
    const std::u16string program = InstallHalProgram(folder, u"J82HQ_03_3.exe");
    ASSERT_EQ(RunHalProgram(program, u"-RegServer"), 0u);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::u16string(kClassKey) + u"\\LocalServer32").c_str(), 0, KEY_READ,
                            &key),
              ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"AppID\\J82HQ_03_3.EXE", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(DumpRegistryTree(HKEY_LOCAL_MACHINE, HalDeviceKeyPath(u"0003")).size(), 2u);
    // A name without an instance registers nothing and ends with -1 (a
    // process's exit status holds its low byte here).
    const std::u16string nameless = InstallHalProgram(folder, u"J82HQ.exe");
    EXPECT_EQ(RunHalProgram(nameless, u"-RegServer"), 0xFFu);
}

TEST(AppIdPermissions, TheUserOwnsAndEveryoneExecutes)
{
    std::vector<BYTE> descriptor;
    ASSERT_EQ(BuildAppIdPermissions(descriptor), S_OK);
    EXPECT_EQ(descriptor, ExpectedPermissions());
    EXPECT_EQ(GetSecurityDescriptorLength(descriptor.data()), descriptor.size());
}

// A token whose user is no valid SID fails the permissions (and so the
// service registration), never as a success code.
TEST(AppIdPermissions, AnInvalidTokenUserFails)
{
    platform::SetTokenUserOverride(std::vector<BYTE>{0x07, 0x01, 0, 0});
    std::vector<BYTE> descriptor;
    const HRESULT hr = BuildAppIdPermissions(descriptor);
    platform::SetTokenUserOverride(std::nullopt);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    EXPECT_TRUE(descriptor.empty());
}

}  // namespace
}  // namespace j82test
