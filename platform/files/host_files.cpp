/*
 * Answers questions about host files and translates between Windows and host paths for the file,
 * module and process calls. The functions hold no state of their own: each call asks the file
 * system afresh, so an answer can be out of date as soon as it is returned. Paths going in pass
 * through HostPathOnDrive, and WindowsPathOfHost turns a host path back into the form a Windows
 * caller expects.
 */
#include "platform/files/host_files.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/windows_path.h"

namespace platform::files {

// stat follows links, so a link whose target is gone counts as missing here and in the two checks
// below.
bool HostExists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool HostIsDirectory(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HostIsFile(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FindEntryNoCase(const std::string& folder, const std::string& name)
{
    if (name.empty()) return {};
    // The exact spelling is tried first, which also saves reading the whole folder. Otherwise the
    // first entry in readdir order wins, and that order is unspecified when several names differ
    // only in case.
    if (HostExists(folder + "/" + name)) return name;
    DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
    if (dir == nullptr) return {};
    std::string found;
    const std::u16string wanted = Utf8ToUtf16(name);
    while (dirent* e = readdir(dir)) {
        if (EqualNoCase(Utf8ToUtf16(e->d_name), wanted)) {
            found = e->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

std::string HostFolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string HostFileNameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HostPathOnDrive(std::u16string_view windowsPath)
{
    std::u16string_view text = windowsPath;
    if (text.substr(0, 4) == u"\\\\?\\") text.remove_prefix(4);
    if (text.size() >= 2 && text[1] == u':' && (text[0] == u'C' || text[0] == u'c')) {
        // The result is ignored on purpose: usually the folder is already there and mkdir just
        // fails with EEXIST.
        mkdir((SystemRoot() + "/C").c_str(), 0755);
    }
    return HostPathOf(windowsPath);
}

DWORD Win32ErrorOfErrno(int error)
{
    switch (error) {
    case 0: return ERROR_SUCCESS;
    // ENOENT gives the file error even when it is a folder on the way that is missing, so a caller
    // that must report ERROR_PATH_NOT_FOUND has to check the folder itself.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    default: return ERROR_GEN_FAILURE;
    }
}

std::u16string WindowsPathOfHost(const std::string& hostPath)
{
    const std::string root = SystemRoot() + "/";
    if (hostPath.size() >= root.size() + 1 && hostPath.compare(0, root.size(), root) == 0) {
        const char drive = hostPath[root.size()];
        // Only a single capital letter standing as a whole folder name is a drive: below the root,
        // "C/X" qualifies but "Cache/X" does not.
        const bool isDrive = drive >= 'A' && drive <= 'Z' &&
                             (hostPath.size() == root.size() + 1 || hostPath[root.size() + 1] == '/');
        if (isDrive) {
            std::u16string out;
            out += static_cast<char16_t>(drive);
            out += u":\\";
            // The offset skips the letter and its slash. For a path ending at the letter it would
            // lie one past the end, where substr throws, so min holds it to the size and the
            // result is "C:\".
            std::u16string rest = Utf8ToUtf16(hostPath.substr(std::min(hostPath.size(), root.size() + 2)));
            for (auto& c : rest) {
                if (c == u'/') c = u'\\';
            }
            return out + rest;
        }
    }
    std::u16string out = Utf8ToUtf16(hostPath);
    for (auto& c : out) {
        if (c == u'/') c = u'\\';
    }
    return out;
}

}  // namespace platform::files
