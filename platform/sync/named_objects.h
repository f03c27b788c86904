#pragma once

// Internal: creating and opening objects of the shared table by name, with
// the Windows rules every kind shares: a create that finds the name opens
// that object (ERROR_ALREADY_EXISTS), an open of a missing name fails with
// ERROR_FILE_NOT_FOUND, a name of another kind with ERROR_INVALID_HANDLE,
// asking for more than the object grants with ERROR_ACCESS_DENIED. A
// process has one stand-in per object, shared by its handles.
#include <functional>
#include <memory>
#include <string>

#include "platform/base/win_types.h"
#include "platform/sync/kernel_object.h"
#include "platform/sync/named_table.h"
#include "platform/sync/object_access.h"
#include "platform/sync/object_rights.h"

namespace platform::sync {

struct NamedRequest {
    layout::ObjectType type;
    const ObjectRights* rights;
    // The caller's name (prefix and all).
    LPCWSTR name;
    // A create asks for every right; an open for desiredAccess.
    bool create;
    DWORD desiredAccess;
    // A create: the access list its security attributes give a new object.
    ObjectAccessList access;
    // A create that makes the object: sets its state; a Windows error
    // stops the create.
    std::function<DWORD(NamedTable&, layout::Object&)> initialise;
    // Makes this process's stand-in, with the table locked.
    std::function<std::shared_ptr<KernelObject>(const std::shared_ptr<NamedTable>&, layout::Object&)> makeStandIn;
};

struct NamedResult {
    std::shared_ptr<KernelObject> object;  // null on failure
    DWORD error = 0;                       // the Windows error of a failure
    bool existed = false;
    DWORD access = 0;  // what the handle is granted
};

NamedResult OpenNamedObject(const NamedRequest& request);

// Creates or opens, then hands out a handle with the last error set as
// Windows sets it: a create sets 0 for a new object and 183 for an existing
// one, an open that works leaves it. Null with the last error on failure.
HANDLE NamedObjectHandle(const NamedRequest& request);
// The same for a create whose security attributes give a new object its
// access list (object_access.h); null with the last error when they are
// not valid.
HANDLE NamedObjectHandle(NamedRequest request, const SECURITY_ATTRIBUTES* attributes);

}  // namespace platform::sync
