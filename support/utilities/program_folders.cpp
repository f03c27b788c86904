/*
 * Builds folder paths from the known Windows folders and makes folder trees on disk. The program
 * files and common files getters only compose text, through the two helpers that append the fixed
 * maker folder. GetProgramDataPath takes the company from its caller instead and can pass its path
 * on to CreateDirectoryTree. The paths built here end in a backslash, which CreateDirectoryTree
 * relies on to take the last name as a folder and not as a file.
 */
#include "support/utilities/program_folders.h"

#include "platform/files/file_system.h"
#include "support/utilities/access_grant.h"
#include "support/utilities/module_info.h"

namespace {

constexpr size_t kMaxDrive = 3;     // "C:" and its zero
constexpr size_t kMaxFolder = 256;  // the folder part and its zero

bool KnownFolder(int csidl, std::u16string& folder)
{
    WCHAR buffer[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return false;
    folder = buffer;
    if (folder.empty() || folder.back() != u'\\') folder += u'\\';
    folder += u"Lumexa\\";
    return true;
}

bool ProgramFolder(int csidl, const std::u16string& sub, std::u16string& path)
{
    std::u16string folder;
    if (!KnownFolder(csidl, folder)) return false;
    path = folder + sub + u"\\";
    return true;
}

bool IsFolder(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    // The invalid value has every bit set, the directory bit too, so it must be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool GetProgramDataPath(const std::u16string& company, const std::u16string& subFolder, std::u16string& path,
                        bool create, bool grant)
{
    WCHAR folder[MAX_PATH] = {};
    const HRESULT hr = SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder);
    if (FAILED(hr)) {
        // The folder call reports through its HRESULT, which is stored as the last error for the
        // caller to read.
        SetLastError(static_cast<DWORD>(hr));
        return false;
    }
    std::u16string sub = subFolder;
    // "\A\B\" becomes "A\B". A lone "\" is empty after the first step, so the second leaves it
    // alone.
    if (!sub.empty() && sub.front() == u'\\') sub.erase(0, 1);
    if (!sub.empty() && sub.back() == u'\\') sub.pop_back();
    path = std::u16string(folder) + u"\\" + company + u"\\" + sub + u"\\";
    SetLastError(ERROR_SUCCESS);
    if (!create) return true;
    return CreateDirectoryTree(path, grant);
}

bool GetCommonFilesFolder(std::u16string& path) { return KnownFolder(CSIDL_PROGRAM_FILES_COMMON, path); }

bool GetCommonFilesX86Folder(std::u16string& path)
{
    // KnownFolder leaves path alone when it fails, so the second call starts clean.
    return KnownFolder(CSIDL_PROGRAM_FILES_COMMONX86, path) || KnownFolder(CSIDL_PROGRAM_FILES_COMMON, path);
}

bool GetProgramFilesFolder(const std::u16string& sub, std::u16string& path)
{
    return ProgramFolder(CSIDL_PROGRAM_FILES, sub, path);
}

bool GetProgramFilesX86Folder(const std::u16string& sub, std::u16string& path)
{
    if (!Is64BitWindows()) return GetProgramFilesFolder(sub, path);
    return ProgramFolder(CSIDL_PROGRAM_FILESX86, sub, path);
}

bool CreateDirectoryTree(const std::u16string& path, bool grant)
{
    // Drive and folder part, as the C runtime splits a path.
    const size_t driveLength = path.size() >= 2 && path[1] == u':' ? 2 : 0;
    const std::u16string drive = path.substr(0, driveLength);
    const size_t lastSeparator = path.find_last_of(u"\\/");
    // For "C:\A\B\x.txt" the drive is "C:", the last separator is at 6, and the folder part is
    // "\A\B\" (5 characters from position 2).
    const std::u16string folder = lastSeparator == std::u16string::npos || lastSeparator < driveLength
                                      ? std::u16string()
                                      : path.substr(driveLength, lastSeparator + 1 - driveLength);
    if (drive.size() + 1 > kMaxDrive || folder.size() + 1 > kMaxFolder || folder.empty()) return false;
    if (IsFolder(drive + folder)) return true;

    // Each separator ends a prefix, so parents are made before their children: "\A\B\" on C: gives
    // "C:\A", then "C:\A\B". The pass at the end of the text finds the last folder already there.
    for (size_t i = 0; i <= folder.size(); ++i) {
        if (i < folder.size() && folder[i] != u'\\' && folder[i] != u'/') continue;
        if (i == 0) continue;  // the root
        const std::u16string prefix = drive + folder.substr(0, i);
        // Folders that exist are passed over, so the grant reaches only those made here.
        if (IsFolder(prefix)) continue;
        if (CreateDirectoryW(prefix.c_str(), nullptr) && grant) GrantUsersFullAccess(prefix);
    }
    // A failed creation does not stop the loop; this test decides, so a folder that another
    // process made in the meantime counts as success.
    return IsFolder(drive + folder);
}
