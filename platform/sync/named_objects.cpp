#include "platform/sync/named_objects.h"

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/sync/handle_table.h"
#include "platform/sync/object_names.h"

namespace platform::sync {

namespace {

// The rights granted, or ERROR_ACCESS_DENIED when the object grants less
// than asked for. The creator of a new object is not held to its list; a
// create that finds the object asks the list for what its call names.
DWORD GrantedRights(const NamedRequest& request, const NamedTable& table, const layout::Object& object, bool made,
                    DWORD& granted)
{
    const DWORD all = request.rights->all | SYNCHRONIZE;
    const DWORD limit = object.accessLimit & all;
    // MAXIMUM_ALLOWED counts only when opening; a create starts from all rights instead.
    const bool maximum = !request.create && (request.desiredAccess & MAXIMUM_ALLOWED) != 0;
    if (request.create) {
        granted = all;
    } else {
        granted = MapRights(request.desiredAccess, *request.rights);
        if (maximum) granted = limit;
    }
    // With all = 7 and limit = 3, a create is refused, since 7 & ~3 = 4, while an open that maps
    // to 1 passes.
    if ((granted & ~limit) != 0) return ERROR_ACCESS_DENIED;
    // A new object, or one without a list, is finished here: a create then keeps all rights, an
    // open what it was granted above.
    const layout::AccessList* access = made ? nullptr : table.AccessOf(object);
    if (access == nullptr) return 0;
    const DWORD listed = RightsGrantedToCaller(access->list, access->length, *request.rights);
    // A maximum request is cut down to what the list gives instead of failing: 7 against a list of
    // 5 yields 5. Only an empty result is refused.
    if (maximum) {
        granted &= listed;
        if (granted == 0) return ERROR_ACCESS_DENIED;
    }
    // Against a list, a create drops from all rights to those its call names. Naming 3 where the
    // list gives 1 leaves 2 uncovered and is denied.
    if (request.create) granted = MapRights(request.desiredAccess, *request.rights);
    return (granted & ~listed) != 0 ? ERROR_ACCESS_DENIED : 0;
}

// With the table locked: this process's stand-in for the object, the one
// it has or a new one that takes a place among the holders.
std::shared_ptr<KernelObject> StandInFor(const NamedRequest& request, const std::shared_ptr<NamedTable>& table,
                                         layout::Object& object, DWORD& error)
{
    if (auto standIn = table->StandIns().Find(object.serial)) return standIn;
    if (!table->AddHolder(object)) {
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    std::shared_ptr<KernelObject> standIn;
    // An exception is handled like a null result, so the place taken above is given back instead
    // of staying occupied.
    try {
        standIn = request.makeStandIn(table, object);
    } catch (...) {
    }
    if (!standIn) {
        // Nothing stands for the place yet: give it back here.
        table->RemoveHolder(object);
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    table->StandIns().Add(object.serial, standIn, table);
    return standIn;
}

}  // namespace

NamedResult OpenNamedObject(const NamedRequest& request)
{
    NamedResult result;
    std::u16string name;
    if (request.name == nullptr) {
        result.error = ERROR_INVALID_PARAMETER;
        return result;
    }
    if ((result.error = ParseObjectName(request.name, name)) != 0) return result;
    auto table = NamedTable::OfCurrentRoot(result.error);
    if (!table) return result;

    // Declared after table, so the lock is released before this reference to the table goes.
    TableLock lock(*table);
    if (!lock.Held()) {
        result.error = ERROR_TIMEOUT;
        return result;
    }
    if (layout::Object* object = table->Find(name)) {
        // All types share one set of names: a name in use by another type is an error, even for a
        // create.
        if (object->type != static_cast<std::uint32_t>(request.type)) {
            result.error = ERROR_INVALID_HANDLE;
            return result;
        }
        if ((result.error = GrantedRights(request, *table, *object, false, result.access)) != 0) return result;
        result.object = StandInFor(request, table, *object, result.error);
        result.existed = true;
        return result;
    }
    if (!request.create) {
        result.error = ERROR_FILE_NOT_FOUND;
        return result;
    }
    layout::Object* object = table->Make(request.type, name);
    if (object == nullptr) {
        result.error = ERROR_NOT_ENOUGH_MEMORY;
        return result;
    }
    if (request.access.restricted) {
        // Stored while the table is still locked, so no other process can find the object before
        // its list is in place.
        table->SetAccessOf(*object, request.access.list.data(), static_cast<std::uint32_t>(request.access.list.size()));
    }
    // The second step runs only if the first succeeds. After either error the record is discarded,
    // so no half-made object stays behind under the name.
    if ((result.error = request.initialise(*table, *object)) != 0 ||
        (result.error = GrantedRights(request, *table, *object, true, result.access)) != 0) {
        table->Discard(*object);
        return result;
    }
    result.object = StandInFor(request, table, *object, result.error);
    // StandInFor has already given back any place it took, so no holder of this process is left on
    // the record.
    if (!result.object) table->Discard(*object);
    return result;
}

HANDLE NamedObjectHandle(const NamedRequest& request)
{
    NamedResult result = OpenNamedObject(request);
    if (!result.object) {
        SetLastError(result.error);
        return nullptr;
    }
    HANDLE handle = InsertHandle(std::move(result.object), result.access);
    // A create that finds the object still returns a valid handle, and only the last error tells
    // the cases apart; it is reset for a new object so that an older code is not mistaken for
    // ERROR_ALREADY_EXISTS. A successful open does not set it here.
    if (request.create) SetLastError(result.existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return handle;
}

HANDLE NamedObjectHandle(NamedRequest request, const SECURITY_ATTRIBUTES* attributes)
{
    // The request is taken by value, so the access list is filled into a copy and the caller's
    // request stays unchanged.
    if (const DWORD error = AccessListOf(attributes, request.access); error != 0) {
        SetLastError(error);
        return nullptr;
    }
    return NamedObjectHandle(request);
}

}  // namespace platform::sync
