// Opening, creating, enumerating and deleting keys.
#include <cstring>

#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_call.h"

using platform::SqliteTransaction;
using platform::registry::OpenKey;
using platform::registry::RunOnKey;

namespace {

// Splits the count into two 32-bit halves, going through an unsigned type so that the shift brings
// in no sign bits. The start of 1970, 116444736000000000, gives high 0x019DB1DE and low
// 0xD53E8000.
FILETIME FileTimeOf(std::int64_t value)
{
    FILETIME out;
    out.dwLowDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value) & 0xFFFFFFFFu);
    out.dwHighDateTime = static_cast<DWORD>(static_cast<std::uint64_t>(value) >> 32);
    return out;
}

// The shared path of open and create. The handle is made after RunOnKey has returned, so a key
// whose commit failed never gets one, and the caller's result stays null on every failure after
// the first check.
LSTATUS OpenOrCreate(HKEY key, LPCWSTR subKey, REGSAM desired, bool create, PHKEY result, LPDWORD disposition)
{
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::vector<std::u16string> parts;
    // A leading backslash is accepted for opening and refused for creating.
    const LSTATUS split = platform::registry::SplitSubKey(subKey, !create, parts);
    if (split != ERROR_SUCCESS) return split;
    auto found = std::make_shared<OpenKey>();
    const auto kind = create ? SqliteTransaction::Kind::Write : SqliteTransaction::Kind::Read;
    const LSTATUS rc = RunOnKey(key, kind, [&](OpenKey& base) {
        return platform::registry::FindKey(base, parts, desired, create, *found, disposition);
    });
    if (rc != ERROR_SUCCESS) return rc;
    // FindKey leaves the access at 0; the rights set here are the ones later calls on the handle
    // are tested against.
    found->access = platform::registry::GrantedAccess(desired);
    *result = platform::registry::NewKeyHandle(found);
    return ERROR_SUCCESS;
}

// The stored key of key\subKey for deletion.
LSTATUS TargetOf(OpenKey& base, LPCWSTR subKey, REGSAM desired, platform::registry::KeyId& id, bool& isRoot)
{
    std::vector<std::u16string> parts;
    const LSTATUS split = platform::registry::SplitSubKey(subKey, true, parts);
    if (split != ERROR_SUCCESS) return split;
    OpenKey target;
    LSTATUS rc = platform::registry::FindKey(base, parts, desired, false, target, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // An empty path means a predefined root: HKEY_LOCAL_MACHINE, HKEY_USERS or HKEY_CLASSES_ROOT.
    // HKEY_CURRENT_USER does not count, as its path holds the SID.
    isRoot = target.path.empty();
    // In the classes view this yields one stored key, the user's if there is one, so a deletion
    // takes that key and leaves a machine key of the same path visible.
    return platform::registry::StoredKey(target, id);
}

}  // namespace

LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM desired, PHKEY result)
{
    return OpenOrCreate(key, subKey, desired, false, result, nullptr);
}

LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM desired, const SECURITY_ATTRIBUTES*,
                        PHKEY result, LPDWORD disposition)
{
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    return OpenOrCreate(key, subKey, desired, true, result, disposition);
}

LSTATUS RegCloseKey(HKEY key)
{
    // Predefined handles are not in the table, so closing one succeeds and changes nothing.
    if (platform::registry::IsPredefinedKey(key)) return ERROR_SUCCESS;
    return platform::registry::CloseKeyHandle(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LSTATUS RegDeleteKeyExW(HKEY key, LPCWSTR subKey, REGSAM desired, DWORD)
{
    // Null is refused, but an empty string passes and names the key of the handle itself.
    if (subKey == nullptr) return ERROR_INVALID_PARAMETER;
    return RunOnKey(key, SqliteTransaction::Kind::Write, [&](OpenKey& base) {
        platform::registry::KeyId id = 0;
        bool isRoot = false;
        const LSTATUS rc = TargetOf(base, subKey, desired, id, isRoot);
        if (rc != ERROR_SUCCESS) return rc;
        // The casts give each return of the lambda the same type, which its deduced return type
        // requires.
        if (isRoot || base.store->HasChildren(id)) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        // Deleting returns no status; a database error sets the store's failure flag, which
        // RunOnKey tests before it commits.
        base.store->DeleteTree(id);
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

// With no view flag set, the path is taken as written, in the native view.
LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return RegDeleteKeyExW(key, subKey, 0, 0); }

LSTATUS RegDeleteTreeW(HKEY key, LPCWSTR subKey)
{
    return RunOnKey(key, SqliteTransaction::Kind::Write, [&](OpenKey& base) {
        platform::registry::KeyId id = 0;
        bool isRoot = false;
        const LSTATUS rc = TargetOf(base, subKey, 0, id, isRoot);
        if (rc != ERROR_SUCCESS) return rc;
        // The handle's own key is emptied but kept, so the handle stays usable. This also lets a
        // root be emptied, while a root reached by a subkey such as a lone backslash is refused
        // below.
        if (subKey == nullptr || subKey[0] == 0) {
            base.store->DeleteContent(id);
        } else if (isRoot) {
            return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        } else {
            base.store->DeleteTree(id);
        }
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameLength, LPDWORD, LPWSTR keyClass,
                      LPDWORD classLength, FILETIME* lastWriteTime)
{
    if (name == nullptr || nameLength == nullptr) return ERROR_INVALID_PARAMETER;
    return RunOnKey(key, SqliteTransaction::Kind::Read, [&](OpenKey& open) {
        if ((open.access & KEY_ENUMERATE_SUB_KEYS) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        // The full list is built again for each index, so positions shift when keys are added or
        // removed between calls. A caller that deletes while enumerating has to allow for that.
        std::vector<std::u16string> names;
        const LSTATUS rc = platform::registry::SubKeyNames(open, names);
        if (rc != ERROR_SUCCESS) return rc;
        if (index >= names.size()) return static_cast<LSTATUS>(ERROR_NO_MORE_ITEMS);
        const std::u16string& found = names[index];
        // The length goes in with room for the terminator and comes out without it: Software has 8
        // characters, so 8 is too small and 9 fits. When it is too small, both name and length
        // stay untouched.
        if (*nameLength <= found.size()) return static_cast<LSTATUS>(ERROR_MORE_DATA);
        std::memcpy(name, found.c_str(), (found.size() + 1) * sizeof(WCHAR));
        *nameLength = static_cast<DWORD>(found.size());
        // Key classes are not stored, so a caller that asks gets an empty string of length 0.
        if (keyClass != nullptr && classLength != nullptr && *classLength > 0) keyClass[0] = 0;
        if (classLength != nullptr) *classLength = 0;
        if (lastWriteTime != nullptr) {
            // Looks the name up again because the list holds no ids; a child that is not found
            // reports a time of 0.
            const auto child = platform::registry::StoredChild(open, found);
            *lastWriteTime = FileTimeOf(child ? open.store->LastWriteTime(*child) : 0);
        }
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}

LSTATUS RegQueryInfoKeyW(HKEY key, LPWSTR keyClass, LPDWORD classLength, LPDWORD, LPDWORD subKeys,
                         LPDWORD maxSubKeyLength, LPDWORD maxClassLength, LPDWORD values, LPDWORD maxValueNameLength,
                         LPDWORD maxValueLength, LPDWORD securityDescriptorSize, FILETIME* lastWriteTime)
{
    return RunOnKey(key, SqliteTransaction::Kind::Read, [&](OpenKey& open) {
        if ((open.access & KEY_QUERY_VALUE) == 0) return static_cast<LSTATUS>(ERROR_ACCESS_DENIED);
        std::vector<std::u16string> names;
        LSTATUS rc = platform::registry::SubKeyNames(open, names);
        if (rc != ERROR_SUCCESS) return rc;
        platform::registry::KeyId id = 0;
        // In the classes view the subkey figures cover the merged list, while the values and the
        // write time come from the one key chosen here.
        rc = platform::registry::StoredKey(open, id);
        if (rc != ERROR_SUCCESS) return rc;
        const auto stats = open.store->Values(id);
        DWORD longest = 0;
        // Lengths are in UTF-16 units without a terminator, so a caller sizing a buffer for
        // RegEnumKeyExW adds one.
        for (const auto& n : names) longest = std::max(longest, static_cast<DWORD>(n.size()));
        if (keyClass != nullptr && classLength != nullptr && *classLength > 0) keyClass[0] = 0;
        if (classLength != nullptr) *classLength = 0;
        if (subKeys != nullptr) *subKeys = static_cast<DWORD>(names.size());
        if (maxSubKeyLength != nullptr) *maxSubKeyLength = longest;
        if (maxClassLength != nullptr) *maxClassLength = 0;
        if (values != nullptr) *values = stats.count;
        if (maxValueNameLength != nullptr) *maxValueNameLength = stats.longestName;
        if (maxValueLength != nullptr) *maxValueLength = stats.largestData;
        if (securityDescriptorSize != nullptr) *securityDescriptorSize = 0;
        if (lastWriteTime != nullptr) *lastWriteTime = FileTimeOf(open.store->LastWriteTime(id));
        return static_cast<LSTATUS>(ERROR_SUCCESS);
    });
}
