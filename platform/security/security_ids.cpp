/*
 * Builds, checks, compares and prints SIDs held as raw bytes. SidBytes writes the layout and
 * ReadSid checks it on the way back in. IsValidSid, GetLengthSid, EqualSid and CopySid reach
 * ReadSid through SidAt and work on the vector it returns, where empty means invalid.
 * AllocateAndInitializeSid places the bytes in a malloc block that FreeSid releases.
 */
#include "platform/security/security_ids.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/base/last_error.h"
#include "platform/base/user_identity.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"

namespace platform {

namespace {

constexpr BYTE kRevision = 1;
constexpr size_t kFixedPart = 8;  // revision, count, 6 authority bytes

}  // namespace

std::vector<BYTE> SidBytes(const SID_IDENTIFIER_AUTHORITY& authority, const std::vector<DWORD>& subAuthorities)
{
    std::vector<BYTE> out;
    out.push_back(kRevision);
    out.push_back(static_cast<BYTE>(subAuthorities.size()));
    for (BYTE b : authority.Value) out.push_back(b);
    for (DWORD s : subAuthorities) {
        // Lowest byte first, whatever the host's byte order: 544 (0x220) becomes 20 02 00 00.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>((s >> (8 * i)) & 0xFF));
    }
    return out;
}

// The fixed part is checked before the length is worked out from the count byte. Bytes past the
// SID's own length are not read, so available may be a mere upper limit.
std::vector<BYTE> ReadSid(const void* sid, size_t available)
{
    if (sid == nullptr || available < kFixedPart) return {};
    const auto* bytes = static_cast<const BYTE*>(sid);
    if (bytes[0] != kRevision || bytes[1] > SID_MAX_SUB_AUTHORITIES) return {};
    // Two sub-authorities make 8 + 4 * 2 = 16 bytes; with only 12 available the SID is rejected,
    // not cut short.
    const size_t length = kFixedPart + 4u * bytes[1];
    if (length > available) return {};
    return std::vector<BYTE>(bytes, bytes + length);
}

std::u16string SidText(const std::vector<BYTE>& sid)
{
    if (ReadSid(sid.data(), sid.size()).size() != sid.size()) return {};
    std::uint64_t authority = 0;
    // Highest byte first, unlike the sub-authorities: 00 00 00 00 00 05 gives 5.
    for (size_t i = 2; i < kFixedPart; ++i) authority = (authority << 8) | sid[i];
    std::string text = "S-1-" + std::to_string(authority);
    for (size_t at = kFixedPart; at + 4 <= sid.size(); at += 4) {
        const DWORD s = static_cast<DWORD>(sid[at]) | (static_cast<DWORD>(sid[at + 1]) << 8) |
                        (static_cast<DWORD>(sid[at + 2]) << 16) | (static_cast<DWORD>(sid[at + 3]) << 24);
        text.append("-").append(std::to_string(s));
    }
    return Utf8ToUtf16(text);
}

std::vector<BYTE> CurrentUserSid()
{
    // Five sub-authorities under authority 5 make a SID of 8 + 4 * 5 = 28 bytes.
    DWORD parts[5];
    CurrentUserSidParts(parts);
    return SidBytes(SECURITY_NT_AUTHORITY, std::vector<DWORD>(parts, parts + 5));
}

}  // namespace platform

namespace {

// The largest SID; callers hand SIDs without their length.
constexpr size_t kLargestSid = 8 + 4 * SID_MAX_SUB_AUTHORITIES;

std::vector<BYTE> SidAt(PSID sid) { return platform::ReadSid(sid, kLargestSid); }

}  // namespace

BOOL AllocateAndInitializeSid(const SID_IDENTIFIER_AUTHORITY* authority, BYTE subAuthorityCount, DWORD s0, DWORD s1,
                              DWORD s2, DWORD s3, DWORD s4, DWORD s5, DWORD s6, DWORD s7, PSID* sid)
{
    // Eight is the number of sub-authority parameters; ReadSid accepts up to 15.
    if (authority == nullptr || sid == nullptr || subAuthorityCount == 0 || subAuthorityCount > 8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD all[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    const std::vector<BYTE> bytes = platform::SidBytes(*authority, std::vector<DWORD>(all, all + subAuthorityCount));
    void* block = std::malloc(bytes.size());
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::memcpy(block, bytes.data(), bytes.size());
    *sid = block;
    return TRUE;
}

// Takes only a malloc block, such as AllocateAndInitializeSid hands out; null is a no-op.
PVOID FreeSid(PSID sid)
{
    std::free(sid);
    return nullptr;
}

BOOL IsValidSid(PSID sid) { return SidAt(sid).empty() ? FALSE : TRUE; }

DWORD GetLengthSid(PSID sid) { return static_cast<DWORD>(SidAt(sid).size()); }

BOOL EqualSid(PSID first, PSID second)
{
    const auto a = SidAt(first);
    const auto b = SidAt(second);
    if (a.empty() || b.empty()) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    // Lets a caller tell FALSE for two valid but different SIDs from FALSE for an invalid one.
    SetLastError(ERROR_SUCCESS);
    return a == b ? TRUE : FALSE;
}

BOOL CopySid(DWORD destinationLength, PSID destination, PSID source)
{
    const auto bytes = SidAt(source);
    if (bytes.empty() || destination == nullptr) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    // A larger destination is fine; on failure nothing has been written to it.
    if (destinationLength < bytes.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(destination, bytes.data(), bytes.size());
    return TRUE;
}
