/*
 * Backs the Win32 event calls. A name that is present and not empty becomes a NamedRequest, which
 * NamedObjectHandle turns into a handle; without one, a LocalEvent goes straight into the handle
 * table. Setting and resetting both go through ChangeEvent, which uses the EventObject interface
 * and so need not know which kind it has.
 */
#include "platform/sync/events.h"

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/sync/event_object.h"
#include "platform/sync/handle_table.h"
#include "platform/sync/named_objects.h"
#include "platform/sync/named_waitables.h"

using namespace platform::sync;

namespace {

NamedRequest EventRequest(LPCWSTR name, bool create, DWORD desiredAccess, bool manualReset, bool initialState)
{
    NamedRequest request;
    request.type = layout::ObjectType::Event;
    request.rights = &kEventRights;
    request.name = name;
    request.create = create;
    request.desiredAccess = desiredAccess;
    // Captures by value, since the callback runs after this function has returned.
    request.initialise = [manualReset, initialState](NamedTable&, layout::Object& object) -> DWORD {
        object.manualReset = manualReset ? 1 : 0;
        object.signalled = initialState ? 1 : 0;
        return 0;
    };
    request.makeStandIn = [](const std::shared_ptr<NamedTable>& table, layout::Object& object) {
        return std::make_shared<NamedEvent>(table, object);
    };
    return request;
}

BOOL ChangeEvent(HANDLE event, bool set)
{
    auto object = ObjectGranting<EventObject>(event, EVENT_MODIFY_STATE);
    if (!object) return FALSE;
    DWORD error = 0;
    {
        // Set and Reset need the wait lock: a LocalEvent changes its flag and notifies its waiters
        // under it.
        platform::MutexLock lock(WaitLock());
        error = set ? object->Set() : object->Reset();
    }
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name)
{
    if (name != nullptr && name[0] != 0) {
        return NamedObjectHandle(
            EventRequest(name, true, EVENT_ALL_ACCESS, manualReset != FALSE, initialState != FALSE), attributes);
    }
    // ERROR_ALREADY_EXISTS is reported beside a valid handle, so a stale last error could pass for
    // it.
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::make_shared<LocalEvent>(manualReset != FALSE, initialState != FALSE));
}

HANDLE OpenEventW(DWORD desiredAccess, BOOL, LPCWSTR name)
{
    return NamedObjectHandle(EventRequest(name, false, desiredAccess, false, false));
}

BOOL SetEvent(HANDLE event) { return ChangeEvent(event, true); }

BOOL ResetEvent(HANDLE event) { return ChangeEvent(event, false); }
