// Setting, reading, enumerating and deleting values.
#include <cstring>

#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_call.h"

using platform::SqliteTransaction;
using platform::registry::KeyId;
using platform::registry::OpenKey;
using platform::registry::RunOnKey;

namespace {

// A null name and an empty one both become the empty string, so they lead to the same stored
// value.
std::u16string NameOf(LPCWSTR valueName)
{
    return valueName == nullptr ? std::u16string() : std::u16string(valueName, platform::WideLength(valueName));
}

// Hands a value's bytes to a caller's buffer with the Windows size rules.
LSTATUS CopyData(const platform::registry::ValueRecord& value, LPDWORD type, LPBYTE data, LPDWORD size)
{
    // The type is written before the size checks, so a caller whose buffer is too short still
    // learns it.
    if (type != nullptr) *type = value.type;
    const auto needed = static_cast<DWORD>(value.data.size());
    if (size == nullptr) return ERROR_SUCCESS;
    if (data != nullptr) {
        // With 12 bytes stored and *size at 8, the buffer stays untouched, *size becomes 12 and
        // the answer is ERROR_MORE_DATA. With a null buffer the same 12 comes back with
        // ERROR_SUCCESS, which lets a caller ask for the size first.
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        // An empty vector may have a null data(), which memcpy must not receive even for zero
        // bytes.
        if (needed > 0) std::memcpy(data, value.data.data(), needed);
    }
    *size = needed;
    return ERROR_SUCCESS;
}

// Runs operation(open, id) on the stored key behind the handle once the
// handle's access holds what the call needs.
template <typename Operation>
LSTATUS RunOnStoredKey(HKEY key, SqliteTransaction::Kind kind, REGSAM needed, Operation operation)
{
    return RunOnKey(key, kind, [&](OpenKey& open) {
        // One shared bit is enough to pass, so needed should be a single right, as it is in the
        // calls below. The casts give the lambda's returns one type, which its deduced return type
        // requires.
        if ((open.access & needed) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        KeyId id = 0;
        const LSTATUS rc = platform::registry::StoredKey(open, id);
        if (rc != ERROR_SUCCESS) return rc;
        return static_cast<LSTATUS>(operation(open, id));
    });
}

}  // namespace

LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    // Null data with size 0 is accepted and stores an empty value.
    if (data == nullptr && size > 0) return ERROR_NOACCESS;
    const std::u16string name = NameOf(valueName);
    return RunOnStoredKey(key, SqliteTransaction::Kind::Write, KEY_SET_VALUE, [&](OpenKey& open, KeyId id) {
        // PutValue returns nothing: a database failure shows in the store's Failed(), not in the
        // status returned here.
        open.store->PutValue(id, name, type, data, size);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size)
{
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    const std::u16string name = NameOf(valueName);
    return RunOnStoredKey(key, SqliteTransaction::Kind::Read, KEY_QUERY_VALUE, [&](OpenKey& open, KeyId id) {
        const auto value = open.store->Value(id, name);
        if (!value) return static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND);
        return CopyData(*value, type, data, size);
    });
}

LSTATUS RegEnumValueW(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameLength, LPDWORD, LPDWORD type,
                      LPBYTE data, LPDWORD size)
{
    if (valueName == nullptr || valueNameLength == nullptr || (data != nullptr && size == nullptr)) {
        return ERROR_INVALID_PARAMETER;
    }
    return RunOnStoredKey(key, SqliteTransaction::Kind::Read, KEY_QUERY_VALUE, [&](OpenKey& open, KeyId id) {
        const auto value = open.store->ValueAt(id, index);
        if (!value) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
        // The length counts characters and must leave room for the terminator on input, but leaves
        // it out on output. The name "Path" needs at least 5 and reports 4; with 4 the call stops
        // here and nothing has been written.
        if (*valueNameLength <= value->name.size()) return static_cast<LSTATUS>(ERROR_MORE_DATA);
        std::memcpy(valueName, value->name.c_str(), (value->name.size() + 1) * sizeof(WCHAR));
        *valueNameLength = static_cast<DWORD>(value->name.size());
        // If the data does not fit, the name and its length have already been delivered. A retry
        // must first set the length back to the buffer's capacity.
        return CopyData(*value, type, data, size);
    });
}

LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName)
{
    const std::u16string name = NameOf(valueName);
    return RunOnStoredKey(key, SqliteTransaction::Kind::Write, KEY_SET_VALUE, [&](OpenKey& open, KeyId id) {
        return static_cast<LSTATUS>(open.store->RemoveValue(id, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
    });
}
