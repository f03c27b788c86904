/*
 * Prepares the process and the system root so that the plug-in can be loaded and its pages created
 * without a display. The environment has to be set before Qt starts, and the plug-in is reached
 * through a link in the emulated drive tree. Device keys and the model folder are written where
 * the pages look for them. The fixture wraps each test in a COM apartment and checks the fake
 * HAL's count of live objects before leaving it.
 */
#include "tests/ui_proppages/ui_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/files/files.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/windows.h"
#include "support/utilities/program_folders.h"
#include "tests/common/program_folder.h"

namespace j82test {

void UseOffscreenQt()
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    WCHAR folder[MAX_PATH] = {};
    // If the folder can't be found, the XDG variables keep their old values and only the offscreen
    // platform is set.
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, folder))) {
        const std::string host = platform::HostPathOf(folder);
        std::filesystem::create_directories(host);
        setenv("XDG_DATA_HOME", host.c_str(), 1);
        setenv("XDG_CONFIG_HOME", host.c_str(), 1);
        setenv("XDG_CACHE_HOME", host.c_str(), 1);
        const std::string runtime = platform::SystemRoot() + "/qt-runtime";
        std::filesystem::create_directories(runtime);
        // The XDG rules want the runtime folder open to its owner alone.
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    }
}

std::string BuiltPluginPath() { return ProgramFolder() + "/J82UI.so"; }

std::u16string InstallPlugin()
{
    const std::u16string path = u"C:\\Windows\\System32\\J82UI.dll";
    const std::filesystem::path host = platform::HostPathOf(u"C:\\Windows\\System32\\J82UI.so");
    std::filesystem::create_directories(host.parent_path());
    // Later calls find the link and leave it, as creating it twice would throw. The link ends in
    // .so, while callers get the .dll path.
    if (!std::filesystem::exists(host)) std::filesystem::create_symlink(BuiltPluginPath(), host);
    return path;
}

std::u16string WriteDeviceKey(const std::u16string& instance,
                              const std::vector<std::pair<std::u16string, std::u16string>>& values)
{
    const std::u16string path =
        u"SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC6-810F-11D0-BEC7-08002BE2092F}\\" + instance;
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const auto& [name, value] : values) {
        // The size is in bytes and includes the terminating null: 10 characters give 22.
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * 2));
    }
    RegCloseKey(key);
    return path;
}

std::u16string ModelIniPath()
{
    std::u16string folder;
    EXPECT_TRUE(GetProgramFilesX86Folder(u"J82", folder));
    // Creates the folder but not the file, so a test can still check whether the ini gets written.
    // The name is appended without a separator, so the folder must end in one.
    std::filesystem::create_directories(platform::HostPathOf(folder));
    return folder + u"HWProps.ini";
}

void PluginTest::SetUp()
{
    UseOffscreenQt();
    // S_FALSE, for a thread already initialised, passes too and still needs its CoUninitialize.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
}

void PluginTest::TearDown()
{
    EXPECT_EQ(m_hal.alive, 0) << "a HAL object was not released";
    CoUninitialize();
}

}  // namespace j82test
