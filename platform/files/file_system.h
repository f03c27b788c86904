#pragma once

// Folders and files of the Windows drive tree (C:\X\Y is <root>/C/X/Y).
#include "platform/base/export.h"
#include "platform/base/security_attributes.h"
#include "platform/base/win_types.h"

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

extern "C" {
// ERROR_ALREADY_EXISTS when it is there, ERROR_PATH_NOT_FOUND when the
// parent folder is missing. The security attributes are not applied.
J82_PLATFORM_API BOOL CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES attributes);
J82_PLATFORM_API BOOL RemoveDirectoryW(LPCWSTR path);
// INVALID_FILE_ATTRIBUTES with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND
// when the file is missing.
J82_PLATFORM_API DWORD GetFileAttributesW(LPCWSTR path);
J82_PLATFORM_API BOOL DeleteFileW(LPCWSTR path);
J82_PLATFORM_API BOOL PathFileExistsW(LPCWSTR path);
// Copies the file's bytes to a new file. With failIfExists a target that is
// there is left as it is (ERROR_FILE_EXISTS); otherwise it is overwritten. A
// missing source answers ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND; a copy
// that fails part-way leaves no target behind.
J82_PLATFORM_API BOOL CopyFileW(LPCWSTR existingFile, LPCWSTR newFile, BOOL failIfExists);
}
