/*
 * Turns a creator's security descriptor into the bytes of an access list, and later works out
 * which rights such a list gives the calling thread. AccessListOf finds, checks and copies the
 * list; RightsGrantedToCaller parses stored bytes again and walks the entries against the caller's
 * SIDs.
 */
#include "platform/sync/object_access.h"

#include <algorithm>
#include <cstring>

#include "platform/base/win_errors.h"
#include "platform/security/access_control.h"
#include "platform/security/caller_identity.h"
#include "platform/security/security_descriptor.h"
#include "platform/sync/named_table_layout.h"

namespace platform::sync {

namespace {

constexpr size_t kAclHeaderBytes = 8;
constexpr size_t kDaclOffsetField = 16;

std::uint32_t LittleEndian32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// The list a descriptor carries; null with present false when it carries
// none, null with present true for a null list.
bool DescriptorList(const void* descriptor, const std::uint8_t*& list, bool& present)
{
    const auto* bytes = static_cast<const std::uint8_t*>(descriptor);
    if (bytes[0] != SECURITY_DESCRIPTOR_REVISION) return false;
    const auto control = static_cast<SECURITY_DESCRIPTOR_CONTROL>(bytes[2] | bytes[3] << 8);
    present = (control & SE_DACL_PRESENT) != 0;
    list = nullptr;
    if (!present) return true;
    // A self-relative descriptor stores the list as a byte offset from its own start, with 0
    // meaning a null list; an absolute one stores a pointer.
    if ((control & SE_SELF_RELATIVE) != 0) {
        const std::uint32_t offset = LittleEndian32(bytes + kDaclOffsetField);
        if (offset != 0) list = bytes + offset;
    } else {
        SECURITY_DESCRIPTOR absolute;
        std::memcpy(&absolute, descriptor, sizeof absolute);
        list = static_cast<const std::uint8_t*>(static_cast<const void*>(absolute.Dacl));
    }
    return true;
}

bool Holds(const std::vector<std::vector<BYTE>>& sids, const std::vector<BYTE>& sid)
{
    return std::find(sids.begin(), sids.end(), sid) != sids.end();
}

}  // namespace

DWORD AccessListOf(const SECURITY_ATTRIBUTES* attributes, ObjectAccessList& out)
{
    out = ObjectAccessList{};
    if (attributes == nullptr || attributes->lpSecurityDescriptor == nullptr) return 0;
    const std::uint8_t* list = nullptr;
    bool present = false;
    if (!DescriptorList(attributes->lpSecurityDescriptor, list, present)) return ERROR_INVALID_SECURITY_DESCR;
    // No list and a null list both leave the object unrestricted. An empty list is different: it
    // goes on, is stored as restricted and grants nothing.
    if (list == nullptr) return 0;
    if (!platform::ParseAcl(list)) return ERROR_INVALID_ACL;
    // The list's own size field, low byte first: bytes 0x1C 0x00 give 28.
    const size_t size = static_cast<size_t>(list[2] | list[3] << 8);
    if (size < kAclHeaderBytes) return ERROR_INVALID_ACL;
    if (size > layout::kAccessListBytes) return ERROR_NOT_ENOUGH_MEMORY;
    out.restricted = true;
    out.list.assign(list, list + size);
    return 0;
}

DWORD RightsGrantedToCaller(const std::uint8_t* list, std::uint32_t length, const ObjectRights& rights)
{
    // A list claiming more bytes than were stored is not parsed and grants nothing.
    if (length < kAclHeaderBytes || static_cast<std::uint32_t>(list[2] | list[3] << 8) > length) return 0;
    const auto entries = platform::ParseAcl(list);
    if (!entries) return 0;
    const services::CallerIdentity caller = services::CurrentCallerIdentity();
    DWORD granted = 0;
    DWORD denied = 0;
    // The first entry to decide a right wins. Denying 0x2 and then allowing 0x3 grants 0x1; in the
    // other order both bits are granted and the denial comes too late.
    for (const platform::AccessEntry& entry : *entries) {
        if ((entry.flags & INHERIT_ONLY_ACE) != 0) continue;
        const DWORD mask = MapRights(entry.mask, rights);
        if (entry.type == ACCESS_ALLOWED_ACE_TYPE && Holds(caller.enabled, entry.sid)) {
            granted |= mask & ~denied;
        } else if (entry.type == ACCESS_DENIED_ACE_TYPE &&
                   (Holds(caller.enabled, entry.sid) || Holds(caller.denyOnly, entry.sid))) {
            denied |= mask & ~granted;
        }
    }
    return granted;
}

}  // namespace platform::sync
