/*
 * Builds the driver folder's path, keeps it for the whole process and puts it in front of the Path
 * variable. The folder has to be stored before PrependToPath runs, because that function reads it
 * back through DriverFolder. The lock covers just the folder text; the done flag is an atomic of
 * its own.
 */
#include "support/utilities/driver_path.h"

#include <algorithm>
#include <atomic>

#include "platform/base/mutex.h"
#include "platform/files/environment.h"

namespace {

// Guards the driver folder; held only to copy it in or out. Constant-
// initialised, so a library's load-time entry may use it before the
// library's other globals are constructed.
platform::Mutex g_lock;
WCHAR g_driverFolder[MAX_PATH] J82_GUARDED_BY(g_lock) = {};
std::atomic<bool> g_prepended{false};

}  // namespace

std::u16string DriverFolder()
{
    platform::MutexLock lock(g_lock);
    return std::u16string(g_driverFolder);
}

bool DriverFolderPrepended() { return g_prepended.load(); }

bool PrependToPath(const WCHAR* marker)
{
    // Without a buffer the call returns the size needed, zero included, so any result but 0 means
    // the marker exists.
    if (marker != nullptr && GetEnvironmentVariableW(marker, nullptr, 0) != 0) return true;
    try {
        const DWORD size = GetEnvironmentVariableW(u"Path", nullptr, 0);
        // The size counts the terminating zero: 0 is a missing Path, 1 an empty one.
        if (size <= 1) return false;
        std::u16string old(size, u'\0');
        const DWORD length = GetEnvironmentVariableW(u"Path", old.data(), size);
        // On success the length leaves out the zero and is below size; a larger one means Path
        // grew between the two calls.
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
    // The terminating zero needs a place too, so 259 characters are the most that fit.
    if (folder.size() >= MAX_PATH) return false;
    {
        platform::MutexLock lock(g_lock);
        std::copy(folder.begin(), folder.end(), g_driverFolder);
        g_driverFolder[folder.size()] = 0;
    }
    if (!PrependToPath(marker)) return false;
    g_prepended = true;
    return true;
}
