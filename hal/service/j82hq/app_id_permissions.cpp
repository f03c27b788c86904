#include "hal/service/j82hq/app_id_permissions.h"

#include "hal/service/j82hq/caller_token_sids.h"
#include "platform/services/services.h"

HRESULT BuildAppIdPermissions(std::vector<BYTE>& descriptor)
{
    descriptor.clear();
    HANDLE token = OpenCallerToken();
    if (token == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr = S_OK;
    std::vector<BYTE> user = TokenSid(token, TokenUser, hr);
    CloseHandle(token);
    if (FAILED(hr)) return hr;

    PSID everyone = nullptr;
    if (!AllocateAndInitializeSid(&SECURITY_WORLD_SID_AUTHORITY, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0,
                                  &everyone)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    EXPLICIT_ACCESS_W grant{};
    grant.grfAccessPermissions = COM_RIGHTS_EXECUTE;
    grant.grfAccessMode = GRANT_ACCESS;
    grant.grfInheritance = NO_INHERITANCE;
    grant.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    grant.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    grant.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL acl = nullptr;
    const DWORD aclError = SetEntriesInAclW(1, &grant, nullptr, &acl);
    FreeSid(everyone);
    if (aclError != ERROR_SUCCESS) return HRESULT_FROM_WIN32(aclError);

    SECURITY_DESCRIPTOR absolute{};
    if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&absolute, user.data(), FALSE) ||
        !SetSecurityDescriptorGroup(&absolute, user.data(), FALSE) ||
        !SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE)) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        LocalFree(acl);
        return hr;
    }
    DWORD size = 0;
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    descriptor.assign(size, 0);
    if (size == 0 || !MakeSelfRelativeSD(&absolute, descriptor.data(), &size)) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        descriptor.clear();
    }
    LocalFree(acl);
    return hr;
}
