/*
 * Answers a folder query with fixed Windows paths, chosen by folder number, the bitness Windows is
 * to have, and the user's name for the per-user folder. It only composes text: nothing here checks
 * that the folder exists or creates it.
 */
#include "platform/files/known_folders.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/system_info.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"

namespace {

std::u16string UserName()
{
    const char* user = std::getenv("USER");
    return platform::Utf8ToUtf16(user != nullptr && *user != 0 ? user : "User");
}

}  // namespace

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path)
{
    if (path == nullptr) return E_INVALIDARG;
    std::u16string value;
    // Only the low byte selects the folder, so flag bits above it are dropped: 0x801C is handled
    // as 0x1C, CSIDL_LOCAL_APPDATA.
    switch (folder & 0xFF) {
    case CSIDL_COMMON_APPDATA: value = u"C:\\ProgramData"; break;
    case CSIDL_PROGRAM_FILES: value = u"C:\\Program Files"; break;
    // On 32-bit Windows the (x86) folders are the plain ones.
    case CSIDL_PROGRAM_FILESX86:
        value = platform::WindowsIs64Bit() ? u"C:\\Program Files (x86)" : u"C:\\Program Files";
        break;
    case CSIDL_PROGRAM_FILES_COMMON: value = u"C:\\Program Files\\Common Files"; break;
    case CSIDL_PROGRAM_FILES_COMMONX86:
        value = platform::WindowsIs64Bit() ? u"C:\\Program Files (x86)\\Common Files"
                                           : u"C:\\Program Files\\Common Files";
        break;
    case CSIDL_LOCAL_APPDATA: value = u"C:\\Users\\" + UserName() + u"\\AppData\\Local"; break;
    default: path[0] = 0; return E_FAIL;
    }
    // Only the user name varies in length. The fixed text around it takes 23 units and the zero
    // one more.
    if (value.size() + 1 > MAX_PATH) return E_FAIL;
    std::memcpy(path, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
    return S_OK;
}
