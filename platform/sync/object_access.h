#pragma once

// Internal: the access lists of named objects. A creating call's security
// attributes give the object a list when their descriptor carries one
// (absolute or self-relative); no attributes, no descriptor, no list or a
// null list leave it open to everyone, as before. An open (also a create
// that finds the object) then gets only what the list grants the calling
// thread's token, checked as Windows checks it: entries in order (a right
// denied before an entry grants it stays denied), inherit-only entries count
// for nothing, an empty list grants nothing. The creator of a new object gets every right.
#include <cstdint>
#include <vector>

#include "platform/base/security_attributes.h"
#include "platform/base/win_types.h"
#include "platform/sync/object_rights.h"

namespace platform::sync {

struct ObjectAccessList {
    bool restricted = false;
    std::vector<std::uint8_t> list;  // the list's bytes, when restricted
};

// 0, or ERROR_INVALID_SECURITY_DESCR for a descriptor that is not one,
// ERROR_INVALID_ACL for a list that is not one, ERROR_NOT_ENOUGH_MEMORY for
// a list longer than the table keeps.
DWORD AccessListOf(const SECURITY_ATTRIBUTES* attributes, ObjectAccessList& out);

// The rights of rights.all (and SYNCHRONIZE) the list grants the caller;
// generic rights of its entries mapped by rights. Nothing for a list that
// does not parse.
DWORD RightsGrantedToCaller(const std::uint8_t* list, std::uint32_t length, const ObjectRights& rights);

}  // namespace platform::sync
