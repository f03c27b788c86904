#pragma once

// Known folders of the Windows installation the system root stands for.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

constexpr int CSIDL_LOCAL_APPDATA = 0x001C;
constexpr int CSIDL_COMMON_APPDATA = 0x0023;
constexpr int CSIDL_PROGRAM_FILES = 0x0026;
constexpr int CSIDL_PROGRAM_FILESX86 = 0x002A;
constexpr int CSIDL_PROGRAM_FILES_COMMON = 0x002B;
constexpr int CSIDL_PROGRAM_FILES_COMMONX86 = 0x002C;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;

extern "C" {
// Writes the folder (at most MAX_PATH characters with the zero) into path.
J82_PLATFORM_API HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
}
