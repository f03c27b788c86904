#pragma once

// The registry of the stand-in, over one SQLite database in the system
// root, shared by every process that uses that root. HKEY_LOCAL_MACHINE,
// HKEY_USERS, HKEY_CURRENT_USER (the user's key under HKEY_USERS) and
// HKEY_CLASSES_ROOT, the merged view of the user's Software\Classes (first)
// and the machine's. KEY_WOW64_32KEY selects the 32-bit view of
// HKLM\SOFTWARE (its WOW6432Node subkey); the process is 64-bit, so the
// native view is the 64-bit one. Key and value names compare without regard
// to case and keep their case; subkeys enumerate in sorted order, values in
// the order they were first written. Every call is one transaction.
// The calls answer Windows error numbers and do not set the last error.
#include "platform/base/access_rights.h"
#include "platform/base/export.h"
#include "platform/base/security_attributes.h"
#include "platform/base/system_time.h"
#include "platform/base/win_types.h"

using LSTATUS = LONG;
using PHKEY = HKEY*;

#define J82_PREDEFINED_KEY(value) \
    (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(value)))))
#define HKEY_CLASSES_ROOT J82_PREDEFINED_KEY(0x80000000u)
#define HKEY_CURRENT_USER J82_PREDEFINED_KEY(0x80000001u)
#define HKEY_LOCAL_MACHINE J82_PREDEFINED_KEY(0x80000002u)
#define HKEY_USERS J82_PREDEFINED_KEY(0x80000003u)

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_LINK = 6;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ =
    (STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY) & ~SYNCHRONIZE;
constexpr REGSAM KEY_WRITE = (STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY) & ~SYNCHRONIZE;
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = (STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                   KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) &
                                  ~SYNCHRONIZE;

extern "C" {
J82_PLATFORM_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// Makes every missing key of subKey (which must not begin with a
// backslash). Keys are never volatile here.
J82_PLATFORM_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options,
                                         REGSAM desired, const SECURITY_ATTRIBUTES* attributes, PHKEY result,
                                         LPDWORD disposition);
J82_PLATFORM_API LSTATUS RegCloseKey(HKEY key);
// A key that has subkeys is not deleted (ERROR_ACCESS_DENIED).
J82_PLATFORM_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
J82_PLATFORM_API LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD reserved);
// The key with everything below it; a null subKey empties key itself.
J82_PLATFORM_API LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey);
// Subkeys in sorted order. A name that does not fit gives ERROR_MORE_DATA.
J82_PLATFORM_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD reserved,
                                       LPWSTR keyClass, LPDWORD classLength, FILETIME* lastWriteTime);
J82_PLATFORM_API LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD reserved,
                                          LPDWORD subKeys, LPDWORD maxSubKeyLength, LPDWORD maxClassLength,
                                          LPDWORD values, LPDWORD maxValueNameLength, LPDWORD maxValueLength,
                                          LPDWORD securityDescriptorSize, FILETIME* lastWriteTime);

// The bytes are stored as given (strings are not terminated for the caller).
J82_PLATFORM_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                        DWORD size);
// With data null, *size receives the size. A buffer too small gives
// ERROR_MORE_DATA with the size needed in *size and the buffer untouched;
// the type is reported either way.
J82_PLATFORM_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                          LPDWORD size);
// Values in the order they were first written.
J82_PLATFORM_API LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength,
                                       LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
J82_PLATFORM_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);
}
