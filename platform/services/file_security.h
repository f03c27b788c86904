#pragma once

// Security descriptors of files and folders. The host file system has no
// Windows access lists, so the stand-in keeps the list written for a path
// in the system root (security.db) and hands it back; a path nothing was
// written for has the list it would inherit on Windows: full access for
// SYSTEM, the administrators and the owner. Nothing is enforced.
#include <optional>
#include <string>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/security/access_control.h"
#include "platform/security/security_ids.h"

enum SE_OBJECT_TYPE {
    SE_UNKNOWN_OBJECT_TYPE,
    SE_FILE_OBJECT,
    SE_SERVICE,
    SE_PRINTER,
    SE_REGISTRY_KEY,
    SE_LMSHARE,
    SE_KERNEL_OBJECT,
    SE_WINDOW_OBJECT,
};

using SECURITY_INFORMATION = DWORD;
using PSECURITY_DESCRIPTOR = void*;

constexpr SECURITY_INFORMATION OWNER_SECURITY_INFORMATION = 0x00000001;
constexpr SECURITY_INFORMATION GROUP_SECURITY_INFORMATION = 0x00000002;
constexpr SECURITY_INFORMATION DACL_SECURITY_INFORMATION = 0x00000004;
constexpr SECURITY_INFORMATION SACL_SECURITY_INFORMATION = 0x00000008;
constexpr SECURITY_INFORMATION UNPROTECTED_SACL_SECURITY_INFORMATION = 0x10000000;
constexpr SECURITY_INFORMATION UNPROTECTED_DACL_SECURITY_INFORMATION = 0x20000000;
constexpr SECURITY_INFORMATION PROTECTED_SACL_SECURITY_INFORMATION = 0x40000000;
constexpr SECURITY_INFORMATION PROTECTED_DACL_SECURITY_INFORMATION = 0x80000000;

constexpr DWORD FILE_ALL_ACCESS = 0x001F01FF;

extern "C" {
// A self-relative descriptor from LocalAlloc (owner and group the current
// user, the path's list); the SID and list pointers point into it. File
// objects only. Returns the Windows error number.
J82_PLATFORM_API DWORD GetNamedSecurityInfoW(LPCWSTR objectName, SE_OBJECT_TYPE objectType,
                                             SECURITY_INFORMATION securityInfo, PSID* owner, PSID* group, PACL* dacl,
                                             PACL* sacl, PSECURITY_DESCRIPTOR* securityDescriptor);
// Keeps the list (DACL_SECURITY_INFORMATION) for the path; owner, group and
// system list are accepted and not kept.
J82_PLATFORM_API DWORD SetNamedSecurityInfoW(LPWSTR objectName, SE_OBJECT_TYPE objectType,
                                             SECURITY_INFORMATION securityInfo, PSID owner, PSID group, PACL dacl,
                                             PACL sacl);
}

namespace platform {

struct RecordedFileAccess {
    bool isProtected = false;
    std::vector<AccessEntry> entries;
};

// Test hook: the list written for a Windows path; nothing when none was.
J82_PLATFORM_API std::optional<RecordedFileAccess> RecordedFileAccessOf(std::u16string_view windowsPath);

}  // namespace platform
