/*
 * Caps the rights that later opens of an existing named object can get, by writing the cap into
 * its entry in the shared table under the table lock.
 */
#include "platform/sync/object_namespace.h"

#include <string>

#include "platform/sync/named_table.h"
#include "platform/sync/object_names.h"

namespace platform {

bool LimitNamedObjectAccess(std::u16string_view name, DWORD allowed)
{
    // ParseObjectName reads up to a terminator, which a view need not have.
    const std::u16string given(name);
    std::u16string parsed;
    DWORD error = sync::ParseObjectName(given.c_str(), parsed);
    if (error != 0) return false;
    auto table = sync::NamedTable::OfCurrentRoot(error);
    if (!table) return false;
    sync::TableLock lock(*table);
    if (!lock.Held()) return false;
    sync::layout::Object* object = table->Find(parsed);
    if (object == nullptr) return false;
    object->accessLimit = allowed;
    return true;
}

}  // namespace platform
