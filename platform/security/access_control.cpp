/*
 * Turns access-control lists from their packed byte form into a vector of entries and back, and
 * edits them in that form. SetEntriesInAclW parses the old list into a working copy, applies the
 * requested changes one after another, then packs the result into a block the caller owns. The old
 * list is only read. Because each change sees the result of those before it, the order of the
 * requests matters.
 */
#include "platform/security/access_control.h"

#include <algorithm>
#include <cstring>

#include "platform/base/local_memory.h"
#include "platform/base/win_errors.h"

namespace platform {

namespace {

constexpr size_t kAclHeader = 8;
constexpr size_t kAceFixed = 8;  // type, flags, size (2), mask (4)

WORD Word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
// Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not fit
// a signed int.
DWORD Dword(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}
// Only the low 16 bits are kept, so a caller must check separately that a size fits.
void PutWord(std::vector<BYTE>& out, size_t at, size_t v)
{
    out[at] = static_cast<BYTE>(v & 0xFF);
    out[at + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
}

}  // namespace

// Walks the entries by their own size fields and gives up on the whole list at the first one that
// does not fit; a partial result is not returned. A list with a count of 0 gives an empty vector,
// which differs from nullopt.
std::optional<std::vector<AccessEntry>> ParseAcl(const void* acl)
{
    if (acl == nullptr) return std::nullopt;
    const auto* bytes = static_cast<const BYTE*>(acl);
    const size_t size = Word(bytes + 2);
    const size_t count = Word(bytes + 4);
    if ((bytes[0] != ACL_REVISION && bytes[0] != 4) || size < kAclHeader) return std::nullopt;
    std::vector<AccessEntry> entries;
    size_t at = kAclHeader;
    for (size_t i = 0; i < count; ++i) {
        // at stays no greater than size, because each step is checked against what is left; the
        // unsigned subtraction therefore cannot wrap.
        if (size - at < kAceFixed) return std::nullopt;
        const size_t aceSize = Word(bytes + at + 2);
        // The lower bound keeps aceSize - kAceFixed from wrapping below and makes each step move
        // forward.
        if (aceSize < kAceFixed || aceSize > size - at) return std::nullopt;
        AccessEntry e;
        e.type = bytes[at];
        e.flags = bytes[at + 1];
        e.mask = Dword(bytes + at + 4);
        e.sid = ReadSid(bytes + at + kAceFixed, aceSize - kAceFixed);
        if (e.sid.empty()) return std::nullopt;
        entries.push_back(std::move(e));
        at += aceSize;
    }
    return entries;
}

// An entry with a 12-byte SID takes 8 + 12 = 20 bytes, so a list of just that entry is 28 bytes
// long. The header is filled in last, when the total is known.
std::vector<BYTE> BuildAcl(const std::vector<AccessEntry>& entries)
{
    std::vector<BYTE> out(kAclHeader, 0);
    for (const AccessEntry& e : entries) {
        const size_t at = out.size();
        out.resize(at + kAceFixed + e.sid.size(), 0);
        out[at] = e.type;
        out[at + 1] = e.flags;
        PutWord(out, at + 2, kAceFixed + e.sid.size());
        for (int i = 0; i < 4; ++i) out[at + 4 + i] = static_cast<BYTE>((e.mask >> (8 * i)) & 0xFF);
        std::memcpy(&out[at + kAceFixed], e.sid.data(), e.sid.size());
    }
    out[0] = ACL_REVISION;
    PutWord(out, 2, out.size());
    PutWord(out, 4, entries.size());
    return out;
}

}  // namespace platform

// Later failures leave *newAcl null, as it is cleared before the work begins.
DWORD SetEntriesInAclW(ULONG count, PEXPLICIT_ACCESS_W entries, PACL oldAcl, PACL* newAcl)
{
    if (newAcl == nullptr || (count > 0 && entries == nullptr)) return ERROR_INVALID_PARAMETER;
    *newAcl = nullptr;
    std::vector<platform::AccessEntry> acl;
    if (oldAcl != nullptr) {
        auto parsed = platform::ParseAcl(oldAcl);
        if (!parsed) return ERROR_INVALID_ACL;
        acl = std::move(*parsed);
    }
    for (ULONG i = 0; i < count; ++i) {
        const EXPLICIT_ACCESS_W& e = entries[i];
        if (e.Trustee.TrusteeForm != TRUSTEE_IS_SID) return ERROR_NONE_MAPPED;
        // For a SID trustee ptstrName holds a SID pointer, not text. The limit is the size of the
        // longest SID: 8 fixed bytes and 4 for each sub-authority.
        const std::vector<BYTE> sid = platform::ReadSid(e.Trustee.ptstrName, 8 + 4 * SID_MAX_SUB_AUTHORITIES);
        if (sid.empty()) return ERROR_INVALID_SID;
        const BYTE flags = static_cast<BYTE>(e.grfInheritance & 0x1F);
        // Inherited entries never match, so set and revoke leave them in place and grant does not
        // merge into them.
        auto sameTrustee = [&](const platform::AccessEntry& a) {
            return a.sid == sid && (a.flags & INHERITED_ACE) == 0;
        };
        // Explicit entries stand before inherited ones, denials first.
        auto firstInherited = [&] {
            return std::find_if(acl.begin(), acl.end(),
                                [](const platform::AccessEntry& a) { return (a.flags & INHERITED_ACE) != 0; });
        };
        switch (e.grfAccessMode) {
        case GRANT_ACCESS: {
            // Only an allowing entry with identical inheritance flags is widened: mask 0x1 granted
            // 0x2 becomes 0x3. Different flags need an entry of their own, or the new rights would
            // apply to the wrong objects.
            auto existing = std::find_if(acl.begin(), acl.end(), [&](const platform::AccessEntry& a) {
                return sameTrustee(a) && a.type == ACCESS_ALLOWED_ACE_TYPE && a.flags == flags;
            });
            if (existing != acl.end()) {
                existing->mask |= e.grfAccessPermissions;
            } else {
                acl.insert(firstInherited(), {ACCESS_ALLOWED_ACE_TYPE, flags, e.grfAccessPermissions, sid});
            }
            break;
        }
        case SET_ACCESS:
            // Denying entries of the trustee go too, so the new entry alone states its explicit
            // rights.
            acl.erase(std::remove_if(acl.begin(), acl.end(), sameTrustee), acl.end());
            acl.insert(firstInherited(), {ACCESS_ALLOWED_ACE_TYPE, flags, e.grfAccessPermissions, sid});
            break;
        case DENY_ACCESS: acl.insert(acl.begin(), {ACCESS_DENIED_ACE_TYPE, flags, e.grfAccessPermissions, sid}); break;
        case REVOKE_ACCESS: acl.erase(std::remove_if(acl.begin(), acl.end(), sameTrustee), acl.end()); break;
        default: return ERROR_INVALID_PARAMETER;
        }
    }
    const std::vector<BYTE> bytes = platform::BuildAcl(acl);
    // The size field holds 16 bits, so the real length is tested here, before the packed list is
    // handed out. An empty result is still an 8-byte list, which is not the same as a null one.
    if (bytes.size() > 0xFFFF) return ERROR_INVALID_ACL;
    void* block = LocalAlloc(LMEM_FIXED, bytes.size());
    if (block == nullptr) return ERROR_NOT_ENOUGH_MEMORY;
    std::memcpy(block, bytes.data(), bytes.size());
    *newAcl = static_cast<PACL>(block);
    return ERROR_SUCCESS;
}
