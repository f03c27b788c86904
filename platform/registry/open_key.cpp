/*
 * Turns a registry handle and a subkey path into a key of the store, and keeps the table of open
 * handles. An HKEY first becomes an OpenKey; FindKey then joins that key's path with the split
 * subkey and walks down from the root, making missing parts on request. Keys under the machine and
 * users roots are held by id, while a key of the classes view holds just its path and is looked up
 * again at each use, the user's classes before the machine's. A lookup that finds nothing may also
 * have failed, so the store's failure flag decides between a missing key and a database error.
 */
#include "platform/registry/open_key.h"

#include <algorithm>
#include <unordered_map>

#include "platform/base/mutex.h"
#include "platform/base/system_info.h"
#include "platform/base/user_identity.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"

namespace platform::registry {

namespace {

// Applies to one part of a path, in UTF-16 units, and is tested just when keys may be made.
constexpr size_t kMaxKeyNameLength = 255;

struct HandleTable {
    // Guards the open key handles and the next handle; held only to look one up, add or remove it.
    platform::Mutex lock;
    // The entries are shared so that a call still working with a key keeps it when another thread
    // closes the handle.
    std::unordered_map<ULONG_PTR, std::shared_ptr<OpenKey>> keys J82_GUARDED_BY(lock);
    ULONG_PTR next J82_GUARDED_BY(lock) = 0x2000;
};

// The table is never destroyed, so a registry call made while static objects are torn down at exit
// still finds it.
HandleTable& Handles()
{
    static auto* table = new HandleTable();
    return *table;
}

const std::vector<std::u16string>& MachineClassesPath()
{
    static const auto* path = new std::vector<std::u16string>{u"SOFTWARE", u"Classes"};
    return *path;
}

std::vector<std::u16string> UserClassesPath() { return {CurrentUserSidText(), u"Software", u"Classes"}; }

// Classes would fall through to the machine root here, so FindKey sends that view to
// FindClassesKey before it asks for a root id.
KeyId RootIdOf(RootKind root)
{
    return root == RootKind::Users ? RegistryStore::kUsersRoot : RegistryStore::kMachineRoot;
}

// How many parts of path exist below start; names receives them as stored.
size_t Walk(RegistryStore& store, KeyId start, const std::vector<std::u16string>& path, KeyId& last,
            std::vector<std::u16string>* names)
{
    // With no match at all, last stays at start. For SOFTWARE\A\B where just SOFTWARE exists, the
    // result is 1 and last is SOFTWARE, which is where MakeRest has to continue.
    last = start;
    size_t found = 0;
    for (const auto& part : path) {
        const auto child = store.ChildEntry(last, part);
        // A database error ends the walk just like a missing part, so callers check the store's
        // failure flag before they trust a short count.
        if (!child) break;
        if (names != nullptr) names->push_back(child->second);
        last = child->first;
        ++found;
    }
    return found;
}

// Makes the missing parts of path below start; false when the store failed.
bool MakeRest(RegistryStore& store, KeyId& at, const std::vector<std::u16string>& rest,
              std::vector<std::u16string>& names)
{
    // Each new key becomes the parent of the next, so at ends on the last one. A failure midway
    // leaves the earlier keys in the transaction, which RunOnKey then does not commit.
    for (const auto& part : rest) {
        bool created = false;
        const auto id = store.AddChild(at, part, created);
        if (!id) return false;
        at = *id;
        names.push_back(part);
    }
    return true;
}

// Answers a key just when the whole of base and path exists; a partial match and a database error
// both give nullopt.
std::optional<KeyId> FindUnder(RegistryStore& store, KeyId root, const std::vector<std::u16string>& base,
                               const std::vector<std::u16string>& path)
{
    std::vector<std::u16string> full = base;
    full.insert(full.end(), path.begin(), path.end());
    KeyId last = 0;
    if (Walk(store, root, full, last, nullptr) != full.size()) return std::nullopt;
    return last;
}

// The 32-bit view of HKLM\SOFTWARE is its WOW6432Node subkey.
void ApplyView(RootKind root, REGSAM desired, std::vector<std::u16string>& path)
{
    // Inserts the subkey into the path itself: SOFTWARE\Foo becomes SOFTWARE\WOW6432Node\Foo, and
    // SOFTWARE alone becomes SOFTWARE\WOW6432Node. When both view flags are set, the 64-bit one
    // wins and the path stays as it is.
    if (root != RootKind::Machine || !WindowsIs64Bit()) return;
    if ((desired & KEY_WOW64_32KEY) == 0 || (desired & KEY_WOW64_64KEY) != 0) return;
    if (path.empty() || !EqualNoCase(path[0], u"SOFTWARE")) return;
    // A path that already names WOW6432Node must not get it twice, as happens when the base handle
    // was opened in the 32-bit view. Classes is shared by both views.
    if (path.size() >= 2 && (EqualNoCase(path[1], u"WOW6432Node") || EqualNoCase(path[1], u"Classes"))) return;
    path.insert(path.begin() + 1, u"WOW6432Node");
}

LSTATUS StoreStatus(RegistryStore& store) { return store.Failed() ? store.FailureStatus() : ERROR_SUCCESS; }

LSTATUS FindClassesKey(const OpenKey& base, const std::vector<std::u16string>& path, bool create, OpenKey& found,
                       DWORD* disposition)
{
    RegistryStore& store = *base.store;
    KeyId userBase = 0;
    KeyId machineBase = 0;
    // The counts 3 and 2 are the lengths of the two base paths, so a base counts as present just
    // when all its parts were found.
    const bool haveUser = Walk(store, RegistryStore::kUsersRoot, UserClassesPath(), userBase, nullptr) == 3;
    const bool haveMachine = Walk(store, RegistryStore::kMachineRoot, MachineClassesPath(), machineBase, nullptr) == 2;
    std::vector<std::u16string> userNames;
    std::vector<std::u16string> machineNames;
    KeyId userLast = 0;
    KeyId machineLast = 0;
    const size_t inUser = haveUser ? Walk(store, userBase, path, userLast, &userNames) : 0;
    const size_t inMachine = haveMachine ? Walk(store, machineBase, path, machineLast, &machineNames) : 0;

    // The id stays 0 because one path may stand for two stored keys; StoredKey picks between them
    // at each use.
    found = OpenKey{base.store, RootKind::Classes, {}, 0, 0};
    // An empty path matches here with 0 of 0 parts, which is how HKEY_CLASSES_ROOT itself is
    // found.
    if (haveUser && inUser == path.size()) {
        found.path = userNames;
    } else if (haveMachine && inMachine == path.size()) {
        found.path = machineNames;
    } else if (!create) {
        return StoreStatus(store) != ERROR_SUCCESS ? StoreStatus(store) : ERROR_FILE_NOT_FOUND;
    } else {
        if ((base.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
        // A new key goes to the machine's classes unless its nearest
        // existing parent is only the user's.
        const bool toUser = haveUser && inUser > inMachine;
        // For A\B\C with A\B in the user's classes and just A in the machine's, 2 > 1 puts C below
        // the user's A\B. Equal depths go to the machine.
        KeyId at = toUser ? userLast : machineLast;
        std::vector<std::u16string> names = toUser ? userNames : machineNames;
        if (!toUser && !haveMachine) return ERROR_FILE_NOT_FOUND;
        // names holds one entry per part already found on the chosen side, so its size is where
        // the missing parts begin.
        const std::vector<std::u16string> rest(path.begin() + static_cast<std::ptrdiff_t>(names.size()), path.end());
        if (!MakeRest(store, at, rest, names)) return store.FailureStatus();
        found.path = names;
        if (disposition != nullptr) *disposition = REG_CREATED_NEW_KEY;
        return StoreStatus(store);
    }
    if (disposition != nullptr) *disposition = REG_OPENED_EXISTING_KEY;
    return StoreStatus(store);
}

}  // namespace

// A predefined handle gets a new OpenKey with full access at each call and is not in the table, so
// it follows a change of the system root. Other handles keep the store they were opened on.
std::shared_ptr<OpenKey> KeyOfHandle(HKEY key)
{
    if (IsPredefinedKey(key)) {
        auto store = RegistryStore::ForCurrentRoot();
        if (!store) return nullptr;
        auto open = std::make_shared<OpenKey>();
        open->store = store;
        open->access = KEY_ALL_ACCESS;
        if (key == HKEY_LOCAL_MACHINE) {
            open->root = RootKind::Machine;
            open->id = RegistryStore::kMachineRoot;
        } else if (key == HKEY_USERS) {
            open->root = RootKind::Users;
            open->id = RegistryStore::kUsersRoot;
        } else if (key == HKEY_CURRENT_USER) {
            open->root = RootKind::Users;
            // The SID leads the path because FindKey walks from the users root, not from id; both
            // must name the same key.
            open->path = {CurrentUserSidText()};
            open->id = store->CurrentUserKey();
        } else {
            open->root = RootKind::Classes;
        }
        return open;
    }
    HandleTable& t = Handles();
    platform::MutexLock lock(t.lock);
    auto it = t.keys.find(reinterpret_cast<ULONG_PTR>(key));
    return it == t.keys.end() ? nullptr : it->second;
}

HKEY NewKeyHandle(std::shared_ptr<OpenKey> key)
{
    HandleTable& t = Handles();
    platform::MutexLock lock(t.lock);
    // Handles count up by 4 from 0x2000 (0x2000, 0x2004 and so on), and a closed value is not
    // handed out again, so a stale handle is not found rather than meaning another key.
    const ULONG_PTR value = t.next;
    t.next += 4;
    t.keys.emplace(value, std::move(key));
    return reinterpret_cast<HKEY>(value);
}

bool IsPredefinedKey(HKEY key)
{
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE || key == HKEY_USERS;
}

bool CloseKeyHandle(HKEY key)
{
    // Declared before the lock so that it is destroyed after the lock is released: dropping the
    // last reference may also drop the store, which should not happen while other threads wait for
    // the table.
    std::shared_ptr<OpenKey> released;
    HandleTable& t = Handles();
    platform::MutexLock lock(t.lock);
    auto it = t.keys.find(reinterpret_cast<ULONG_PTR>(key));
    if (it == t.keys.end()) return false;
    released = std::move(it->second);
    t.keys.erase(it);
    return true;
}

// Generic rights are widened into the key rights they stand for, and the last mask then removes
// the generic bits: GENERIC_READ alone gives KEY_READ. The view flags choose a path, not a right,
// so they are dropped first.
REGSAM GrantedAccess(REGSAM desired)
{
    REGSAM granted = desired & ~(KEY_WOW64_32KEY | KEY_WOW64_64KEY);
    if ((granted & (GENERIC_ALL | MAXIMUM_ALLOWED)) != 0) granted |= KEY_ALL_ACCESS;
    if ((granted & GENERIC_READ) != 0) granted |= KEY_READ;
    if ((granted & GENERIC_WRITE) != 0) granted |= KEY_WRITE;
    if ((granted & GENERIC_EXECUTE) != 0) granted |= KEY_EXECUTE;
    return granted & KEY_ALL_ACCESS;
}

LSTATUS SplitSubKey(LPCWSTR subKey, bool allowLeadingBackslash, std::vector<std::u16string>& parts)
{
    parts.clear();
    // No parts means the base key itself, for a null subkey as well as an empty one.
    if (subKey == nullptr) return ERROR_SUCCESS;
    std::u16string_view text(subKey, WideLength(subKey));
    if (!text.empty() && text[0] == u'\\') {
        if (!allowLeadingBackslash) return ERROR_BAD_PATHNAME;
        text.remove_prefix(1);
    }
    size_t start = 0;
    // The <= lets the last part end at the end of the text, and empty text passes once without
    // adding a part. For A\\B the two separators enclose an empty part, so the result is A and B.
    while (start <= text.size()) {
        size_t end = text.find(u'\\', start);
        if (end == std::u16string_view::npos) end = text.size();
        if (end > start) parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return ERROR_SUCCESS;
}

LSTATUS FindKey(const OpenKey& base, const std::vector<std::u16string>& parts, REGSAM desired, bool create,
                OpenKey& found, DWORD* disposition)
{
    RegistryStore& store = *base.store;
    // A handle whose key was deleted answers this even if a key of the same name was made since,
    // because the test is by id and not by path.
    if (base.root != RootKind::Classes && base.id != 0 && !store.KeyExists(base.id)) return ERROR_KEY_DELETED;
    if (create) {
        for (const auto& part : parts) {
            if (part.size() > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
        }
    }
    std::vector<std::u16string> path = base.path;
    path.insert(path.end(), parts.begin(), parts.end());
    if (base.root == RootKind::Classes) return FindClassesKey(base, path, create, found, disposition);

    // The view can change a part in the middle of the path, which is why the walk starts at the
    // root and not at base.id.
    ApplyView(base.root, desired, path);
    std::vector<std::u16string> names;
    KeyId last = 0;
    const size_t existing = Walk(store, RootIdOf(base.root), path, last, &names);
    // Must come before the count is used, or a read error would pass for a missing key and lead to
    // creating one.
    if (store.Failed()) return store.FailureStatus();
    DWORD result = REG_OPENED_EXISTING_KEY;
    if (existing < path.size()) {
        if (!create) return ERROR_FILE_NOT_FOUND;
        // The right is needed just when something has to be made; a create call on an existing key
        // merely opens it.
        if ((base.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
        const std::vector<std::u16string> rest(path.begin() + static_cast<std::ptrdiff_t>(existing), path.end());
        if (!MakeRest(store, last, rest, names)) return store.FailureStatus();
        result = REG_CREATED_NEW_KEY;
    }
    // last is the final key in both cases, since MakeRest moves it on. Access is left at 0 for the
    // caller to fill in.
    found = OpenKey{base.store, base.root, names, last, 0};
    if (disposition != nullptr) *disposition = result;
    return StoreStatus(store);
}

LSTATUS StoredKey(const OpenKey& key, KeyId& id)
{
    RegistryStore& store = *key.store;
    if (key.root != RootKind::Classes) {
        if (!store.KeyExists(key.id)) return store.Failed() ? store.FailureStatus() : ERROR_KEY_DELETED;
        id = key.id;
        return ERROR_SUCCESS;
    }
    if (auto user = FindUnder(store, RegistryStore::kUsersRoot, UserClassesPath(), key.path)) {
        id = *user;
        return ERROR_SUCCESS;
    }
    if (auto machine = FindUnder(store, RegistryStore::kMachineRoot, MachineClassesPath(), key.path)) {
        id = *machine;
        return ERROR_SUCCESS;
    }
    return store.Failed() ? store.FailureStatus() : ERROR_KEY_DELETED;
}

LSTATUS SubKeyNames(const OpenKey& key, std::vector<std::u16string>& names)
{
    RegistryStore& store = *key.store;
    names.clear();
    if (key.root != RootKind::Classes) {
        if (!store.KeyExists(key.id)) return store.Failed() ? store.FailureStatus() : ERROR_KEY_DELETED;
        names = store.ChildNames(key.id);
        return StoreStatus(store);
    }
    const auto user = FindUnder(store, RegistryStore::kUsersRoot, UserClassesPath(), key.path);
    const auto machine = FindUnder(store, RegistryStore::kMachineRoot, MachineClassesPath(), key.path);
    if (!user && !machine) return store.Failed() ? store.FailureStatus() : ERROR_KEY_DELETED;
    if (user) names = store.ChildNames(*user);
    // The user's names come first, so where both sides have a key the user's spelling is the one
    // listed.
    if (machine) {
        for (const auto& name : store.ChildNames(*machine)) {
            const bool known =
                std::any_of(names.begin(), names.end(), [&](const std::u16string& n) { return EqualNoCase(n, name); });
            if (!known) names.push_back(name);
        }
    }
    // Sorts by the UTF-8 bytes of the folded name, as the database orders that column, so merged
    // and plain keys enumerate alike. Comparing UTF-16 units would differ: U+1F600 comes before
    // U+FF01 there, but after it in UTF-8.
    std::stable_sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return Utf16ToUtf8(FoldCase(a)) < Utf16ToUtf8(FoldCase(b));
    });
    return StoreStatus(store);
}

// Prefers the user's key, as SubKeyNames does for the spelling. A nullopt may also mean a database
// error, which stays in the store's flag.
std::optional<KeyId> StoredChild(const OpenKey& key, const std::u16string& name)
{
    RegistryStore& store = *key.store;
    if (key.root != RootKind::Classes) return store.Child(key.id, name);
    std::vector<std::u16string> path = key.path;
    path.push_back(name);
    if (auto user = FindUnder(store, RegistryStore::kUsersRoot, UserClassesPath(), path)) return user;
    return FindUnder(store, RegistryStore::kMachineRoot, MachineClassesPath(), path);
}

}  // namespace platform::registry
