#include "support/utilities/driver_path.h"

#include <atomic>
#include <mutex>

#include "platform/files/environment.h"

namespace {

std::mutex g_lock;
std::atomic<bool> g_prepended{false};

// At most MAX_PATH characters. Made at its first use: the library's load-time
// constructor sets it, and may run before this file's own initialisers.
std::u16string& DriverFolderText()
{
    static std::u16string folder;
    return folder;
}

}  // namespace

std::u16string DriverFolder()
{
    std::lock_guard<std::mutex> lock(g_lock);
    return DriverFolderText();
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
        DriverFolderText() = folder;
    }
    if (!PrependToPath(marker)) return false;
    g_prepended = true;
    return true;
}
