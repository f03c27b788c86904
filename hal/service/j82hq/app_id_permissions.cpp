/*
 * Builds the descriptor in two forms: first an absolute one that points at separate buffers for
 * owner, group and access list, then a self-relative copy in one block of bytes. The user SID is
 * copied out of the token first, so the token can be closed before the rest is built. Every early
 * return leaves the caller's vector empty.
 */
#include "hal/service/j82hq/app_id_permissions.h"

#include "platform/services/services.h"

namespace {

constexpr DWORD kInvalidSid = 1337;  // ERROR_INVALID_SID

HANDLE OpenCallerToken()
{
    HANDLE token = nullptr;
    // TRUE makes the open run under the process's own identity, not the impersonated user's. A
    // thread without a token fails here and falls through to the process token.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return token;
    return nullptr;
}

// The token's user SID bytes; empty when there is none or it is not valid.
std::vector<BYTE> TokenUserSid(HANDLE token, HRESULT& hr)
{
    DWORD needed = 0;
    // This call only asks for the size and is expected to fail, so needed is checked instead of
    // its result.
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    if (needed < sizeof(TOKEN_USER)) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        return {};
    }
    // 64-bit elements align the buffer for the pointer in TOKEN_USER. The count rounds up: 44
    // bytes needed give (44 + 7) / 8 = 6 elements, 48 bytes.
    std::vector<std::uint64_t> record((needed + 7) / 8);
    if (!GetTokenInformation(token, TokenUser, record.data(), needed, &needed)) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        return {};
    }
    const auto* user = reinterpret_cast<const TOKEN_USER*>(record.data());
    const auto* first = reinterpret_cast<const BYTE*>(record.data());
    const auto* sid = static_cast<const BYTE*>(user->User.Sid);
    // The SID lies in the record's own buffer: read only what is held.
    if (sid < first || sid >= first + needed) {
        hr = HRESULT_FROM_WIN32(kInvalidSid);
        return {};
    }
    std::vector<BYTE> bytes = platform::ReadSid(sid, static_cast<size_t>(first + needed - sid));
    if (bytes.empty() || !IsValidSid(bytes.data())) {
        hr = HRESULT_FROM_WIN32(kInvalidSid);
        return {};
    }
    hr = S_OK;
    return bytes;
}

}  // namespace

HRESULT BuildAppIdPermissions(std::vector<BYTE>& descriptor)
{
    descriptor.clear();
    HANDLE token = OpenCallerToken();
    if (token == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr = S_OK;
    std::vector<BYTE> user = TokenUserSid(token, hr);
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
    // With TRUSTEE_IS_SID this field carries the SID pointer, not a name.
    grant.Trustee.ptstrName = static_cast<LPWSTR>(everyone);
    PACL acl = nullptr;
    const DWORD aclError = SetEntriesInAclW(1, &grant, nullptr, &acl);
    // The new access list holds its own copy of the SID, so this one can go whether or not the
    // call succeeded.
    FreeSid(everyone);
    if (aclError != ERROR_SUCCESS) return HRESULT_FROM_WIN32(aclError);

    // The absolute form stores only pointers: user and acl must both stay alive until
    // MakeSelfRelativeSD has copied them.
    SECURITY_DESCRIPTOR absolute{};
    if (!InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&absolute, user.data(), FALSE) ||
        !SetSecurityDescriptorGroup(&absolute, user.data(), FALSE) ||
        !SetSecurityDescriptorDacl(&absolute, TRUE, acl, FALSE)) {
        // Read the error before LocalFree, which could change it.
        hr = HRESULT_FROM_WIN32(GetLastError());
        LocalFree(acl);
        return hr;
    }
    DWORD size = 0;
    // Asks for the size only; a size still 0 is treated as a failure below.
    MakeSelfRelativeSD(&absolute, nullptr, &size);
    descriptor.assign(size, 0);
    if (size == 0 || !MakeSelfRelativeSD(&absolute, descriptor.data(), &size)) {
        hr = HRESULT_FROM_WIN32(GetLastError());
        descriptor.clear();
    }
    LocalFree(acl);
    return hr;
}
