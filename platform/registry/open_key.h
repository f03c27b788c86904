#pragma once

// Internal: what an HKEY stands for, and how a key is found from a handle
// and a subkey path.
#include <memory>
#include <string>
#include <vector>

#include "platform/base/access_rights.h"
#include "platform/registry/registry.h"
#include "platform/registry/registry_store.h"

namespace platform::registry {

enum class RootKind { Machine, Users, Classes };

struct OpenKey {
    std::shared_ptr<RegistryStore> store;
    RootKind root = RootKind::Machine;
    // Below the root, names as found. Under HKEY_USERS the first part is the
    // user's SID; in the classes view the path is below Software\Classes.
    std::vector<std::u16string> path;
    KeyId id = 0;  // the key of a machine or users handle; 0 in the classes view
    REGSAM access = 0;
};

// The open key of a handle; predefined handles stand for the current
// system root's keys. Null for an unknown or closed handle (or a root whose
// database cannot be opened).
std::shared_ptr<OpenKey> KeyOfHandle(HKEY key);
HKEY NewKeyHandle(std::shared_ptr<OpenKey> key);
bool IsPredefinedKey(HKEY key);
bool CloseKeyHandle(HKEY key);

// The access a handle is granted for the desired access.
REGSAM GrantedAccess(REGSAM desired);

// Splits a subkey path at backslashes; empty parts are dropped. A leading
// backslash is allowed only when asked.
LSTATUS SplitSubKey(LPCWSTR subKey, bool allowLeadingBackslash, std::vector<std::u16string>& parts);

// All below run in the caller's transaction on base.store.
//
// The key at base + parts in the view that desired selects; made (with
// every missing key on the way) when create is set. ERROR_FILE_NOT_FOUND
// when it is missing and not to be made.
LSTATUS FindKey(const OpenKey& base, const std::vector<std::u16string>& parts, REGSAM desired, bool create,
                OpenKey& found, DWORD* disposition);
// The stored key that holds the values of an open key (in the classes view
// the user's key first, else the machine's). ERROR_KEY_DELETED when gone.
LSTATUS StoredKey(const OpenKey& key, KeyId& id);
// The subkey names of an open key, in enumeration order.
LSTATUS SubKeyNames(const OpenKey& key, std::vector<std::u16string>& names);
// The stored key of one named subkey (for its last-write time).
std::optional<KeyId> StoredChild(const OpenKey& key, const std::u16string& name);

}  // namespace platform::registry
