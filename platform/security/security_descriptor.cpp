/*
 * Builds security descriptors whose fields point at the caller's SIDs and lists, and packs them
 * into one contiguous block that uses offsets instead. A descriptor is initialized first, since
 * the setters and MakeSelfRelativeSD check its revision and refuse one already in self-relative
 * form. The setters only store pointers, so what they refer to must outlive the descriptor's use;
 * owner, group and lists are validated when they are packed. Failures are reported through
 * SetLastError and FALSE, except in GetSecurityDescriptorLength, which answers 0.
 */
#include "platform/security/security_descriptor.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"

BOOL InitializeSecurityDescriptor(PSECURITY_DESCRIPTOR descriptor, DWORD revision)
{
    if (descriptor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    *static_cast<SECURITY_DESCRIPTOR*>(descriptor) =
        SECURITY_DESCRIPTOR{static_cast<BYTE>(revision), 0, 0, nullptr, nullptr, nullptr, nullptr};
    return TRUE;
}

BOOL SetSecurityDescriptorDacl(PSECURITY_DESCRIPTOR descriptor, BOOL daclPresent, PACL dacl, BOOL daclDefaulted)
{
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (sd == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    // In the self-relative form the fields after Control are 32-bit offsets, so storing a pointer
    // there would corrupt the block.
    if ((sd->Control & SE_SELF_RELATIVE) != 0) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    // Both flags are cleared first so that an earlier call leaves no trace: Control 0x000C set
    // again as present but not defaulted ends as 0x0004.
    sd->Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(sd->Control & ~(SE_DACL_PRESENT | SE_DACL_DEFAULTED));
    if (daclPresent != FALSE) {
        sd->Control |= SE_DACL_PRESENT;
        if (daclDefaulted != FALSE) sd->Control |= SE_DACL_DEFAULTED;
        // A null dacl is kept along with SE_DACL_PRESENT; the flag is what tells a null list from
        // no list at all.
        sd->Dacl = dacl;
    } else {
        sd->Dacl = nullptr;
    }
    return TRUE;
}

namespace {

// Sets the last error itself before returning null, so callers just return FALSE.
SECURITY_DESCRIPTOR* AbsoluteDescriptor(PSECURITY_DESCRIPTOR descriptor)
{
    auto* sd = static_cast<SECURITY_DESCRIPTOR*>(descriptor);
    if (sd == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (sd->Revision != SECURITY_DESCRIPTOR_REVISION) {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return nullptr;
    }
    if ((sd->Control & SE_SELF_RELATIVE) != 0) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return nullptr;
    }
    return sd;
}

// The cast is needed because the bit operations promote the 16-bit control word to int.
void SetFlag(SECURITY_DESCRIPTOR& sd, SECURITY_DESCRIPTOR_CONTROL flag, BOOL on)
{
    sd.Control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(on != FALSE ? (sd.Control | flag) : (sd.Control & ~flag));
}

// The bytes of a list as its header gives their size; false when the
// header is not a list's.
bool AclBytes(const ACL* acl, std::vector<BYTE>& bytes)
{
    bytes.clear();
    if (acl == nullptr) return true;
    if (acl->AclSize < sizeof(ACL) || !platform::ParseAcl(acl)) return false;
    const auto* first = reinterpret_cast<const BYTE*>(acl);
    bytes.assign(first, first + acl->AclSize);
    return true;
}

// Follows the same rule as AclBytes: null gives true and no bytes, while an unreadable SID gives
// false.
bool SidBytesAt(PSID sid, std::vector<BYTE>& bytes)
{
    bytes.clear();
    if (sid == nullptr) return true;
    bytes = platform::ReadSid(sid, 8 + 4 * SID_MAX_SUB_AUTHORITIES);
    return !bytes.empty();
}

void PutDword(BYTE* at, DWORD value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD GetDword(const BYTE* at)
{
    return static_cast<DWORD>(at[0]) | static_cast<DWORD>(at[1]) << 8 | static_cast<DWORD>(at[2]) << 16 |
           static_cast<DWORD>(at[3]) << 24;
}

}  // namespace

BOOL SetSecurityDescriptorOwner(PSECURITY_DESCRIPTOR descriptor, PSID owner, BOOL ownerDefaulted)
{
    SECURITY_DESCRIPTOR* sd = AbsoluteDescriptor(descriptor);
    if (sd == nullptr) return FALSE;
    // The SID is not examined here; a bad one first shows when MakeSelfRelativeSD reads it.
    sd->Owner = owner;
    SetFlag(*sd, SE_OWNER_DEFAULTED, ownerDefaulted);
    return TRUE;
}

BOOL SetSecurityDescriptorGroup(PSECURITY_DESCRIPTOR descriptor, PSID group, BOOL groupDefaulted)
{
    SECURITY_DESCRIPTOR* sd = AbsoluteDescriptor(descriptor);
    if (sd == nullptr) return FALSE;
    sd->Group = group;
    SetFlag(*sd, SE_GROUP_DEFAULTED, groupDefaulted);
    return TRUE;
}

// Copies the parts into vectors first, so their sizes are known and validated before the output is
// touched. A 28-byte access list with a 12-byte owner and group needs 20 + 28 + 12 + 12 = 72
// bytes.
BOOL MakeSelfRelativeSD(PSECURITY_DESCRIPTOR absolute, PSECURITY_DESCRIPTOR selfRelative, LPDWORD bufferLength)
{
    SECURITY_DESCRIPTOR* sd = AbsoluteDescriptor(absolute);
    if (sd == nullptr) return FALSE;
    if (bufferLength == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<BYTE> sacl;
    std::vector<BYTE> dacl;
    std::vector<BYTE> owner;
    std::vector<BYTE> group;
    const bool saclPresent = (sd->Control & SE_SACL_PRESENT) != 0;
    const bool daclPresent = (sd->Control & SE_DACL_PRESENT) != 0;
    // The list pointers count only when their present flag is set. A present but null list passes
    // as empty: its flag stays in Control and its offset stays 0.
    if (!AclBytes(saclPresent ? sd->Sacl : nullptr, sacl) || !AclBytes(daclPresent ? sd->Dacl : nullptr, dacl) ||
        !SidBytesAt(sd->Owner, owner) || !SidBytesAt(sd->Group, group)) {
        SetLastError(ERROR_INVALID_SECURITY_DESCR);
        return FALSE;
    }
    const DWORD needed =
        static_cast<DWORD>(kSelfRelativeHeaderSize + sacl.size() + dacl.size() + owner.size() + group.size());
    if (selfRelative == nullptr || *bufferLength < needed) {
        *bufferLength = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = static_cast<BYTE*>(selfRelative);
    // Zeroing first gives absent parts the offset 0 that means none, and clears Sbz1.
    std::memset(out, 0, needed);
    out[0] = sd->Revision;
    const auto control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(sd->Control | SE_SELF_RELATIVE);
    out[2] = static_cast<BYTE>(control & 0xFF);
    out[3] = static_cast<BYTE>(control >> 8);
    DWORD at = kSelfRelativeHeaderSize;
    // Appends one part at the running position and records that position in the header. In the
    // 72-byte example the access list lands at 20, the owner at 48 and the group at 60.
    auto place = [&](const std::vector<BYTE>& part, DWORD offsetField) {
        if (part.empty()) return;
        std::memcpy(out + at, part.data(), part.size());
        PutDword(out + offsetField, at);
        at += static_cast<DWORD>(part.size());
    };
    // The second argument is the header position of the part's offset field; the fields stand in a
    // different order from the parts.
    place(sacl, 12);
    place(dacl, 16);
    place(owner, 4);
    place(group, 8);
    *bufferLength = needed;
    return TRUE;
}

DWORD GetSecurityDescriptorLength(PSECURITY_DESCRIPTOR descriptor)
{
    const auto* bytes = static_cast<const BYTE*>(descriptor);
    if (bytes == nullptr || bytes[0] != SECURITY_DESCRIPTOR_REVISION ||
        ((bytes[2] | bytes[3] << 8) & SE_SELF_RELATIVE) == 0) {
        return 0;
    }
    // The end of the part that lies furthest on.
    DWORD end = kSelfRelativeHeaderSize;
    // Taking the furthest end makes the order of the parts irrelevant. For the 72-byte example the
    // ends are 60 for the owner, 72 for the group and 48 for the access list, so the answer is 72.
    for (const DWORD field : {4u, 8u, 12u, 16u}) {
        const DWORD offset = GetDword(bytes + field);
        if (offset == 0) continue;
        DWORD size = 0;
        // Offsets at 12 and 16 lead to lists, which carry their size in bytes 2 and 3. Those at 4
        // and 8 lead to SIDs, whose byte 1 counts the sub-authorities: 2 of them make 8 + 4 * 2 =
        // 16 bytes.
        if (field >= 12) {
            size = static_cast<DWORD>(bytes[offset + 2] | bytes[offset + 3] << 8);
        } else {
            size = 8 + 4 * static_cast<DWORD>(bytes[offset + 1]);
        }
        end = std::max(end, offset + size);
    }
    return end;
}
