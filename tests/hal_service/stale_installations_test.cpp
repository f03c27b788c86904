// What an arriving scanner of the model sweeps away: HAL programs of
// earlier installations that no device key names, with their services and
// registrations, and TWAIN data sources that no device key names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "hal/api/instance_selection.h"
#include "hal/service/stale_installations.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "support/utilities/program_folders.h"
#include "tests/common/hal_program/hal_program.h"

namespace j82test {
namespace {

// Both names carry vid_04c5&pid_1234 and the same interface class and differ only in the instance
// part, own1 against new2. The arrival is therefore a second scanner of the model, not the
// service's own device coming back.
constexpr const char16_t* kOwn = u"\\\\?\\usb#vid_04c5&pid_1234#own1#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";
constexpr const char16_t* kArriving = u"\\\\?\\usb#vid_04c5&pid_1234#new2#{6bdd1fc6-810f-11d0-bec7-08002be2092f}";

bool Exists(const std::u16string& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Takes a Windows path and creates the file where HostPathOf maps it, with its parent folders. The
// content is a single "x", so the file can be found and deleted but not run; tests that need a
// working program use InstallHalProgram instead.
void MakeFile(const std::u16string& path)
{
    std::filesystem::create_directories(std::filesystem::path(platform::HostPathOf(path)).parent_path());
    std::ofstream(platform::HostPathOf(path)) << "x";
}

// A failed open of whatever cause counts as an absent key.
bool KeyExists(HKEY root, const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Creates the device key when it does not exist yet, so writing one value under a new number is
// enough to add another device. Pass REG_EXPAND_SZ for text with %variables%, which is stored
// unexpanded.
void SetDeviceValue(const std::u16string& number, const WCHAR* name, const std::u16string& text, DWORD type = REG_SZ)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, HalDeviceKeyPath(number).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The registry counts bytes, not characters: two for each UTF-16 unit, with the terminating
    // null included. A text of 10 units is written as 22 bytes.
    RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(key);
}

// Each test starts with one live program, J82HQ_0001_3.exe, which device key 0001 names in
// HAL_PATH. Whatever else a test places beside it is stale unless the test names it in a device
// key or passes it as the running program.
class StaleInstallations : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GetProgramFilesFolder(u"J82", m_folder));
        m_live = m_folder + u"J82HQ_0001_3.exe";
        MakeFile(m_live);
        SetDeviceValue(u"0001", u"HAL_PATH", m_live);
    }
    void Arrive(const std::u16string& name = kArriving) { RemoveStaleInstallationsOnArrival(kOwn, name, m_live); }

    std::u16string m_folder;
    std::u16string m_live;
};

// A stale copy beside a live one of the same digit: its service and its
// AppID name go and its file is deleted; it is not run to unregister (the
// class of the digit is the live one's).
TEST_F(StaleInstallations, AStaleProgramBesideALiveOneGoesWithoutUnregistering)
{
    const std::u16string stale = InstallHalProgram(m_folder, u"J82HQ_0002_3.exe");
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateServiceW(manager, u"J82HQ_0002_3", u"J82HQ_0002_3", SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                       (u"\"" + stale + u"\"").c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    // Closed before the sweep because Windows keeps a deleted service until its last handle is
    // closed; an open one here would make the check for its absence fail.
    CloseServiceHandle(service);
    WriteMachineStrings(u"Software\\Classes\\AppID\\J82HQ_0002_3.EXE", {{u"AppID", HalInstanceRow(3).appIdText}});
    const std::u16string classKey = std::u16string(u"CLSID\\") + HalInstanceRow(3).clsidText;
    WriteMachineStrings(u"Software\\Classes\\" + classKey, {{u"", u"PYRHALJ82_3 Class"}});

    Arrive();
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(m_live));
    // The error code is read before the manager handle is closed, since a later call may overwrite
    // it.
    EXPECT_EQ(OpenServiceW(manager, u"J82HQ_0002_3", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    CloseServiceHandle(manager);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, u"AppID\\J82HQ_0002_3.EXE"));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, classKey));
}

// Without a live sibling the stale program unregisters its own class.
TEST_F(StaleInstallations, AStaleProgramAloneUnregistersItsClass)
{
    const std::u16string stale = InstallHalProgram(m_folder, u"J82HQ_0003_5.exe");
    // The program registers itself first, so the class key's absence after the sweep shows that it
    // was removed and not that it never existed.
    ASSERT_EQ(RunHalProgram(stale, u"-RegServer"), 0u);
    const std::u16string classKey = std::u16string(u"CLSID\\") + HalInstanceRow(5).clsidText;
    ASSERT_TRUE(KeyExists(HKEY_CLASSES_ROOT, classKey));
    Arrive();
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, classKey));
    EXPECT_FALSE(Exists(stale));
    EXPECT_TRUE(Exists(m_live));
}

// A HAL_PATH written as an expandable string, in another case, still names
// its program: the live program is never taken for stale.
TEST_F(StaleInstallations, AnExpandableHalPathKeepsItsProgram)
{
    // m_folder ends in a backslash. It is dropped here because the value below supplies its own
    // after %J82ModelFolder%.
    std::u16string folder = m_folder.substr(0, m_folder.size() - 1);
    ASSERT_TRUE(SetEnvironmentVariableW(u"J82ModelFolder", folder.c_str()));
    // Replaces the plain path written by SetUp, leaving this spelling as the only one that names
    // the live program.
    SetDeviceValue(u"0001", u"HAL_PATH", u"%J82ModelFolder%\\j82hq_0001_3.EXE", REG_EXPAND_SZ);
    EXPECT_TRUE(IsPathInAnyDeviceKey(u"HAL_PATH", m_live));
    EXPECT_FALSE(IsPathInAnyDeviceKey(u"TWAIN_DS_PATH", m_live));
    Arrive();
    EXPECT_TRUE(Exists(m_live));
}

TEST_F(StaleInstallations, OrphanDataSourcesGoWithTheirLibraries)
{
    const std::u16string twain64 = u"C:\\Windows\\twain_64\\J82\\";
    const std::u16string twain32 = u"C:\\Windows\\twain_32\\J82\\";
    // J82_live and J82_named are named by device keys below, J82_old and J82_gone by none.
    // Other.ds is not named either, but stays: its name lacks the J82_ that the others begin with.
    for (const std::u16string& path :
         {twain64 + u"J82_old.ds", twain64 + u"J82_old.dll", twain64 + u"J82_live.ds", twain64 + u"J82_live.dll",
          twain32 + u"J82_named.ds", twain32 + u"J82_gone.ds", twain32 + u"J82_gone.dll", twain32 + u"Other.ds"}) {
        MakeFile(path);
    }
    ASSERT_TRUE(SetEnvironmentVariableW(u"J82Windows", u"C:\\Windows"));
    SetDeviceValue(u"0001", u"TWAIN_64_PATH", u"%J82Windows%\\twain_64\\J82\\J82_live.ds", REG_EXPAND_SZ);
    // A second device key, so the sweep has to look through all device keys and at both value
    // names, not just those of device 0001.
    SetDeviceValue(u"0007", u"TWAIN_DS_PATH", twain32 + u"J82_named.ds");
    Arrive();
    EXPECT_FALSE(Exists(twain64 + u"J82_old.ds"));
    EXPECT_FALSE(Exists(twain64 + u"J82_old.dll"));
    EXPECT_TRUE(Exists(twain64 + u"J82_live.ds"));
    // No key names this library itself; it stays because the data source of the same base name
    // does.
    EXPECT_TRUE(Exists(twain64 + u"J82_live.dll"));
    EXPECT_TRUE(Exists(twain32 + u"J82_named.ds"));
    EXPECT_FALSE(Exists(twain32 + u"J82_gone.ds"));
    EXPECT_FALSE(Exists(twain32 + u"J82_gone.dll"));
    EXPECT_TRUE(Exists(twain32 + u"Other.ds"));
}

// The running program goes on also when no device key names it.
TEST_F(StaleInstallations, TheRunningProgramIsNeverStale)
{
    const std::u16string running = m_folder + u"J82HQ_0004_1.exe";
    MakeFile(running);
    // Passes the unnamed program as the running one in place of m_live, so only that argument
    // protects it.
    RemoveStaleInstallationsOnArrival(kOwn, kArriving, running);
    EXPECT_TRUE(Exists(running));
}

// Another model's arrival sweeps nothing; a root-enumerated device does.
TEST_F(StaleInstallations, OnlyTheModelOrARootDeviceSweeps)
{
    // One file serves both arrivals, so the one that sweeps nothing must come first. Its digit 3
    // is also the live program's, so it is deleted without being run to unregister.
    const std::u16string stale = m_folder + u"J82HQ_0009_3.exe";
    MakeFile(stale);
    Arrive(u"\\\\?\\usb#vid_04c5&pid_9999#x#{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
    EXPECT_TRUE(Exists(stale));
    Arrive(u"\\\\?\\root#image#0000#{6bdd1fc6-810f-11d0-bec7-08002be2092f}");
    EXPECT_FALSE(Exists(stale));
}

TEST(FindFiles, PatternsMatchWithoutRegardToCase)
{
    for (const char16_t* name : {u"C:\\Find\\J82HQ_0001_3.exe", u"C:\\Find\\j82hq_0002_3.EXE",
                                 u"C:\\Find\\J82HQ_0003_4.exe", u"C:\\Find\\J82HQ.exe"}) {
        MakeFile(name);
    }
    WIN32_FIND_DATAW found{};
    std::vector<std::u16string> names;
    // The first two names match. J82HQ_0003_4.exe fails on the 3 before the extension, and
    // J82HQ.exe has no underscore.
    HANDLE search = FindFirstFileW(u"C:\\Find\\J82HQ_*3.exe", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    // Checked before FindClose, which could change the error code.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"J82HQ_0001_3.exe", u"j82hq_0002_3.EXE"}));
    // The folder exists but holds no match, which gives a different error from the missing folder
    // below.
    EXPECT_EQ(FindFirstFileW(u"C:\\Find\\*.ds", &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(u"C:\\Missing\\*", &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    WCHAR windows[16] = {};
    // The length leaves out the terminating null: C:\Windows has 10 characters and fits the buffer
    // of 16.
    EXPECT_EQ(GetWindowsDirectoryW(windows, 16), 10u);
    EXPECT_EQ(std::u16string(windows), u"C:\\Windows");
}

}  // namespace
}  // namespace j82test
