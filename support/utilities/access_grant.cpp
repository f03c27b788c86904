/*
 * Extends the access list of a file or folder in three steps: the current list is read, an entry
 * for one well-known group is merged into a new list, and that list is written back. A step that
 * fails ends the work with false, after what was allocated up to then has been released.
 */
#include "support/utilities/access_grant.h"

#include "platform/services/services.h"

bool GrantUsersFullAccess(const std::u16string& path)
{
    PACL oldList = nullptr;
    // The old list points into this descriptor's memory, so the descriptor must stay allocated
    // until the merge has read the list.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldList,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    PSID users = nullptr;
    if (!AllocateAndInitializeSid(&SECURITY_NT_AUTHORITY, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS, 0, 0,
                                  0, 0, 0, 0, &users)) {
        LocalFree(descriptor);
        return false;
    }
    EXPLICIT_ACCESS_W access{};
    access.grfAccessPermissions = FILE_ALL_ACCESS;
    access.grfAccessMode = GRANT_ACCESS;
    access.grfInheritance = NO_INHERITANCE;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(users);
    PACL newList = nullptr;
    DWORD result = SetEntriesInAclW(1, &access, oldList, &newList);
    if (result == ERROR_SUCCESS) {
        std::u16string name = path;
        result = SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                       DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                       nullptr, newList, nullptr);
    }
    // Still null when the merge failed, which LocalFree accepts.
    LocalFree(newList);
    FreeSid(users);
    LocalFree(descriptor);
    return result == ERROR_SUCCESS;
}
