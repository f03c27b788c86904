#pragma once

// File version information, read from a module's version record
// (version_record.h). A bare file name is found as LoadLibraryW finds it.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VFT_APP = 1;
constexpr DWORD VFT_DLL = 2;

extern "C" {
// The size of the block GetFileVersionInfoW fills; 0 with
// ERROR_FILE_NOT_FOUND or ERROR_RESOURCE_TYPE_NOT_FOUND.
J82_PLATFORM_API DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle);
// A buffer smaller than the block fails with ERROR_INSUFFICIENT_BUFFER.
J82_PLATFORM_API BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD handle, DWORD size, LPVOID data);
// "\" the fixed information, "\VarFileInfo\Translation" the language and
// code page words, "\StringFileInfo\llllcccc\Name" a string (its length in
// characters with the terminating zero).
J82_PLATFORM_API BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
}
