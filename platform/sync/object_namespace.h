#pragma once

// The namespace of named kernel objects (events, semaphores, file
// mappings). Each system root has one: a table in the root that every
// process of the root shares.
// - Names compare case-sensitively; "Global\" and "Local\" name the same
//   namespace as no prefix; no other backslash may follow (ERROR_PATH_NOT_FOUND);
//   at most MAX_PATH characters (ERROR_FILENAME_EXCED_RANGE).
// - Create on an existing name opens that object with ERROR_ALREADY_EXISTS;
//   open of a missing name fails with ERROR_FILE_NOT_FOUND; a name held by
//   another kind of object fails both with ERROR_INVALID_HANDLE.
// - A handle keeps the rights it was opened with.
// - An object lives while a process holds a handle of it (or a view, for a
//   mapping); a process that died holds nothing: its places are dropped by
//   the next create or open in the root.
// - A create's security attributes give a new object the access list of
//   their descriptor: every open after (also a create that finds it) gets
//   only what the list grants the caller's token (ERROR_ACCESS_DENIED for
//   more). No attributes, no list or a null list: everyone has every right.
//   Handles are never inherited.
// Limits: 512 objects per root, 32 processes holding one object.
#include <string_view>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform {

// Test hook: from now on, opening the named object (also by a create that
// finds it, which asks for every right) grants at most allowed; asking for
// more fails with ERROR_ACCESS_DENIED, as for an object made by another
// account. False when no object has the name.
J82_PLATFORM_API bool LimitNamedObjectAccess(std::u16string_view name, DWORD allowed);

}  // namespace platform
