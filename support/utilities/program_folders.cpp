#include "support/utilities/program_folders.h"

#include <sys/stat.h>

#include <cerrno>

bool GetProgramDataPath(const std::u16string& company, const std::u16string& subFolder, std::u16string& path,
                        bool create, bool grant)
{
    WCHAR folder[MAX_PATH] = {};
    const HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    if (FAILED(hr)) {
        SetLastError(static_cast<DWORD>(hr));
        return false;
    }
    std::u16string sub = subFolder;
    if (!sub.empty() && sub.front() == u'\\') sub.erase(0, 1);
    if (!sub.empty() && sub.back() == u'\\') sub.pop_back();
    path = std::u16string(folder) + u"\\" + company + u"\\" + sub + u"\\";
    SetLastError(ERROR_SUCCESS);
    if (!create) return true;
    return CreateDirectoryTree(path, grant);
}

bool CreateDirectoryTree(const std::u16string& folder, bool /*grant*/)
{
    // Walk the folder part from the root and make every missing prefix.
    const size_t driveEnd = folder.size() >= 3 && folder[1] == u':' ? 3 : 0;
    size_t end = folder.rfind(u'\\');
    if (end == std::u16string::npos || end < driveEnd) return false;
    const std::u16string whole = folder.substr(0, end);
    if (driveEnd == 3) mkdir(platform::HostPathOf(folder.substr(0, 3)).c_str(), 0755);
    for (size_t pos = driveEnd; pos <= whole.size(); ++pos) {
        if (pos != whole.size() && whole[pos] != u'\\') continue;
        const std::string host = platform::HostPathOf(whole.substr(0, pos));
        struct stat st{};
        if (stat(host.c_str(), &st) == 0) continue;
        if (mkdir(host.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    struct stat st{};
    return stat(platform::HostPathOf(whole).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
