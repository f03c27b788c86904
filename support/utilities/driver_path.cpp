#include "support/utilities/driver_path.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/files/environment.h"

namespace {

// Constant-initialised, so a library's load-time entry may use it before the
// library's other globals are constructed.
std::mutex g_lock;
WCHAR g_driverFolder[MAX_PATH] = {};
std::atomic<bool> g_prepended{false};

}  // namespace

std::u16string DriverFolder()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return std::u16string(g_driverFolder);
}

bool DriverFolderPrepended() { return g_prepended.load(); }

bool PrependToPath(const WCHAR* marker)
{
    if (marker != nullptr && GetEnvironmentVariableW(marker, nullptr, 0) != 0) return true;
    try {
        const DWORD size = GetEnvironmentVariableW(u"Path", nullptr, 0);
        if (size <= 1) return false;
        std::u16string old(size, u'\0');
        const DWORD length = GetEnvironmentVariableW(u"Path", old.data(), size);
        if (length == 0 || length >= size) return false;
        old.resize(length);
        const std::u16string path = DriverFolder() + u";" + old;
        if (!SetEnvironmentVariableW(u"Path", path.c_str())) return false;
    } catch (...) {
        return false;
    }
    if (marker != nullptr) SetEnvironmentVariableW(marker, u"true");
    return true;
}

bool PrependDriverFolderToPath(const WCHAR* marker)
{
    WCHAR common[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES_COMMON, nullptr, SHGFP_TYPE_CURRENT, common))) {
        return false;
    }
    std::u16string folder = common;
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    folder += u"Lumexa\\";
    if (folder.size() >= MAX_PATH) return false;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        std::copy(folder.begin(), folder.end(), g_driverFolder);
        g_driverFolder[folder.size()] = 0;
    }
    if (!PrependToPath(marker)) return false;
    g_prepended = true;
    return true;
}
