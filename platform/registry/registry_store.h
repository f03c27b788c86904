#pragma once

// Internal: the registry database of one system root (<root>/registry.db).
// Keys form a tree (id, parent, name folded for comparison, name as written,
// last-write time); values belong to a key and keep the order in which they
// were first written. Names compare without regard to case and keep their
// case. Callers hold a transaction (Transaction()) around every call of one
// registry operation; any database failure marks the store's answer failed.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/sqlite_database.h"
#include "platform/base/win_types.h"

namespace platform::registry {

using KeyId = std::int64_t;

struct ValueRecord {
    std::u16string name;
    DWORD type = 0;
    std::vector<BYTE> data;
};

struct ValueStatistics {
    DWORD count = 0;
    DWORD longestName = 0;  // characters
    DWORD largestData = 0;  // bytes
};

class RegistryStore {
public:
    static constexpr KeyId kMachineRoot = 1;
    static constexpr KeyId kUsersRoot = 2;

    // The store of the current system root, opened again when the root
    // changed; null when its database cannot be opened.
    static std::shared_ptr<RegistryStore> ForCurrentRoot();
    // Why the last ForCurrentRoot answered null: ERROR_DISK_FULL when the
    // database's file system was full, else ERROR_REGISTRY_IO_FAILED.
    static LONG OpenFailure();

    SqliteDatabase& Database() { return *m_db; }
    KeyId CurrentUserKey() const { return m_currentUser; }

    // Everything below runs inside the caller's transaction. Failures of the
    // database itself set Failed().
    bool Failed() const { return m_failed; }
    // The registry's error for a database failure: ERROR_DISK_FULL when its
    // file system was full, else ERROR_REGISTRY_IO_FAILED.
    LONG FailureStatus();
    void ClearFailure() { m_failed = false; }

    bool KeyExists(KeyId key);
    std::optional<KeyId> Child(KeyId parent, std::u16string_view name);
    // The child's id and its name as written.
    std::optional<std::pair<KeyId, std::u16string>> ChildEntry(KeyId parent, std::u16string_view name);
    // The child's id, made when missing; nothing when the database failed.
    std::optional<KeyId> AddChild(KeyId parent, std::u16string_view name, bool& created);
    // Names as written, ordered as Windows orders subkeys (upper-case text).
    std::vector<std::u16string> ChildNames(KeyId parent);
    bool HasChildren(KeyId key);
    std::int64_t LastWriteTime(KeyId key);
    void Touch(KeyId key);
    // The key, its subtree and all their values.
    void DeleteTree(KeyId key);
    // Every subkey and value below key; the key stays.
    void DeleteContent(KeyId key);

    std::optional<ValueRecord> Value(KeyId key, std::u16string_view name);
    std::optional<ValueRecord> ValueAt(KeyId key, DWORD index);
    void PutValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data, size_t size);
    bool RemoveValue(KeyId key, std::u16string_view name);
    ValueStatistics Values(KeyId key);

private:
    RegistryStore(std::shared_ptr<SqliteDatabase> db, KeyId currentUser)
        : m_db(std::move(db)), m_currentUser(currentUser)
    {
    }
    bool Check(SqliteStatement& statement);

    std::shared_ptr<SqliteDatabase> m_db;
    KeyId m_currentUser;
    bool m_failed = false;
};

}  // namespace platform::registry
