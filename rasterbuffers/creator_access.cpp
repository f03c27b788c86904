/*
 * Builds, once in the constructor, security attributes that grant full access to the process's
 * user and to local system. The user's SID comes from the process token, both SIDs go into an
 * access list, the descriptor points at the list and the attributes at the descriptor. Failing to
 * read the SID or set up the descriptor leaves a code in m_error.
 */
#include "rasterbuffers/creator_access.h"

#include <cstring>

#include "platform/base/win_errors.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"

namespace rasterbuffers {

namespace {

// The SID of the process token's user, empty with error set when it cannot be read.
std::vector<BYTE> TokenUserSid(DWORD& error)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        error = GetLastError();
        return {};
    }
    DWORD needed = 0;
    // Asks only for the size: the call fails, and needed stays 0 if the token cannot be queried.
    GetTokenInformation(token, TokenUser, nullptr, 0, &needed);
    std::vector<BYTE> record(needed);
    std::vector<BYTE> sid;
    if (needed != 0 && GetTokenInformation(token, TokenUser, record.data(), needed, &needed)) {
        TOKEN_USER user{};
        std::memcpy(&user, record.data(), sizeof user);
        const DWORD length = IsValidSid(user.User.Sid) ? GetLengthSid(user.User.Sid) : 0;
        const auto* bytes = static_cast<const BYTE*>(user.User.Sid);
        // The SID pointer leads into record, so the bytes are copied out before record is freed.
        if (length != 0) sid.assign(bytes, bytes + length);
    }
    if (sid.empty()) error = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_SID;
    CloseHandle(token);
    return sid;
}

}  // namespace

CreatorAccess::CreatorAccess()
{
    std::vector<BYTE> creator = TokenUserSid(m_error);
    if (m_error != 0) return;
    std::vector<BYTE> system = platform::SidBytes(SECURITY_NT_AUTHORITY, {SECURITY_LOCAL_SYSTEM_RID});
    m_list = platform::BuildAcl({{ACCESS_ALLOWED_ACE_TYPE, 0, GENERIC_ALL, std::move(creator)},
                                 {ACCESS_ALLOWED_ACE_TYPE, 0, GENERIC_ALL, std::move(system)}});
    // The descriptor keeps the list's address, not a copy, so m_list must not change or move after
    // this.
    if (!InitializeSecurityDescriptor(&m_descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&m_descriptor, TRUE, reinterpret_cast<PACL>(m_list.data()), FALSE)) {
        m_error = GetLastError() != 0 ? GetLastError() : ERROR_INVALID_SECURITY_DESCR;
        return;
    }
    m_attributes.nLength = sizeof m_attributes;
    m_attributes.lpSecurityDescriptor = &m_descriptor;
    m_attributes.bInheritHandle = FALSE;
}

}  // namespace rasterbuffers
