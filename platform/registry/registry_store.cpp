/*
 * Keeps keys and values as rows of an SQLite database and holds the one store in use for the
 * current system root. Opening it creates the tables and the basic keys in a single transaction,
 * and the store is shared just after that has committed. Names are stored twice, folded for
 * comparing and as written for showing. Most methods return no error: they set a failure flag that
 * stays set until cleared, and the caller tests it before committing, so the calls belong inside a
 * transaction such as RunOnKey's.
 */
#include "platform/registry/registry_store.h"

#include <atomic>
#include <chrono>

#include "platform/base/clock.h"
#include "platform/base/mutex.h"
#include "platform/base/system_root.h"
#include "platform/base/user_identity.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"

namespace platform::registry {

namespace {

// Runs at each opening, so every statement tolerates what is already there. The fixed ids of the
// two roots have to agree with kMachineRoot and kUsersRoot, and parent 0 marks a key without a
// parent. AUTOINCREMENT keeps the id of a deleted key from being used again, so an old handle
// cannot come to mean a new key. The UNIQUE pairs make names differ by more than case within one
// key.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    folded TEXT NOT NULL,
    name TEXT NOT NULL,
    written INTEGER NOT NULL DEFAULT 0,
    UNIQUE(parent, folded));
CREATE TABLE IF NOT EXISTS vals(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    key INTEGER NOT NULL,
    folded TEXT NOT NULL,
    name TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    UNIQUE(key, folded));
INSERT OR IGNORE INTO keys(id, parent, folded, name) VALUES
    (1, 0, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),
    (2, 0, 'HKEY_USERS', 'HKEY_USERS');
)sql";

// Keys every Windows installation has.
const std::vector<std::vector<std::u16string>> kMachineKeys = {
    {u"SOFTWARE", u"Classes"},
    {u"SOFTWARE", u"WOW6432Node"},
    {u"SYSTEM", u"CurrentControlSet", u"Control"},
    {u"SYSTEM", u"CurrentControlSet", u"Services"},
};

// Every lookup and insert goes through this; if the folding changed, rows already stored would no
// longer be found.
std::string Folded(std::u16string_view name) { return Utf16ToUtf8(FoldCase(name)); }

// 100-nanosecond intervals since 1601, as FILETIME counts.
std::int64_t FileTimeNow()
{
    using namespace std::chrono;
    const auto since1970 = duration_cast<nanoseconds>(WallClockNow().time_since_epoch()).count();
    // The constant is the distance from 1601 to 1970 in the same units. One second into 1970 is
    // 10000000 + 116444736000000000 = 116444736010000000.
    return since1970 / 100 + 116444736000000000LL;
}

// Guards the current store (CurrentStore), which follows the system root; held while it is opened.
platform::Mutex g_currentLock;
// Atomic because OpenFailure reads it without taking g_currentLock.
std::atomic<LONG> g_openFailure{ERROR_REGISTRY_IO_FAILED};

std::shared_ptr<RegistryStore>& CurrentStore() J82_REQUIRES(g_currentLock)
{
    static auto* current = new std::shared_ptr<RegistryStore>();  // lives to process end
    return *current;
}

}  // namespace

LONG RegistryStore::OpenFailure() { return g_openFailure.load(); }

// Meaningful only after a failure: without one it would still answer an I/O error, so callers test
// Failed first.
LONG RegistryStore::FailureStatus() { return m_db->DiskFull() ? ERROR_DISK_FULL : ERROR_REGISTRY_IO_FAILED; }

std::shared_ptr<RegistryStore> RegistryStore::ForCurrentRoot()
{
    const std::string path = SystemRoot() + "/registry.db";
    // Held through opening and filling, so two threads cannot both set up a store for the same
    // root.
    platform::MutexLock lock(g_currentLock);
    std::shared_ptr<RegistryStore>& current = CurrentStore();
    // A changed root gives another path and so a new store; handles opened earlier keep the old
    // one alive through their own reference.
    if (current && current->m_db->Path() == path) return current;
    bool full = false;
    auto db = SqliteDatabase::Open(path, kSchema, &full);
    // Set before the outcome is known, so a failure further down that is not a full disk already
    // has its status.
    g_openFailure.store(full ? ERROR_DISK_FULL : ERROR_REGISTRY_IO_FAILED);
    if (!db) return nullptr;
    std::shared_ptr<RegistryStore> store(new RegistryStore(db, 0));
    {
        SqliteTransaction tx(*db, SqliteTransaction::Kind::Write);
        if (!tx.Began()) {
            if (db->DiskFull()) g_openFailure.store(ERROR_DISK_FULL);
            return nullptr;
        }
        bool created = false;
        for (const auto& keyPath : kMachineKeys) {
            KeyId at = kMachineRoot;
            // After a failure the loop goes on with parent 0, but the failure flag then prevents
            // the commit below, so no such row is kept.
            for (const auto& name : keyPath) at = store->AddChild(at, name, created).value_or(0);
        }
        // AddChild returns a key that already exists, so repeating this on a filled database adds
        // nothing.
        KeyId user = store->AddChild(kUsersRoot, CurrentUserSidText(), created).value_or(0);
        KeyId classes = user;
        for (const char16_t* name : {u"Software", u"Classes"}) {
            classes = store->AddChild(classes, name, created).value_or(0);
        }
        if (store->Failed() || classes == 0 || !tx.Commit()) {
            if (db->DiskFull()) g_openFailure.store(ERROR_DISK_FULL);
            return nullptr;
        }
        store->m_currentUser = user;
    }
    // Reached just after the commit; a failed attempt leaves the earlier store in place and the
    // next call tries again.
    current = store;
    return store;
}

// Step gives false both at the end of the rows and on an error; this tells them apart and records
// the error. It never clears the flag, so one failure spoils the whole transaction.
bool RegistryStore::Check(SqliteStatement& statement)
{
    if (statement.Failed()) m_failed = true;
    return !statement.Failed();
}

bool RegistryStore::KeyExists(KeyId key)
{
    SqliteStatement s(m_db->Handle(), "SELECT 1 FROM keys WHERE id = ?1");
    s.Bind(1, key);
    const bool found = s.Step();
    Check(s);
    return found;
}

std::optional<KeyId> RegistryStore::Child(KeyId parent, std::u16string_view name)
{
    SqliteStatement s(m_db->Handle(), "SELECT id FROM keys WHERE parent = ?1 AND folded = ?2");
    s.Bind(1, parent).Bind(2, Folded(name));
    if (s.Step()) return s.Int(0);
    Check(s);
    return std::nullopt;
}

std::optional<std::pair<KeyId, std::u16string>> RegistryStore::ChildEntry(KeyId parent, std::u16string_view name)
{
    SqliteStatement s(m_db->Handle(), "SELECT id, name FROM keys WHERE parent = ?1 AND folded = ?2");
    s.Bind(1, parent).Bind(2, Folded(name));
    if (s.Step()) return std::make_pair(s.Int(0), Utf8ToUtf16(s.Text(1)));
    Check(s);
    return std::nullopt;
}

// An existing key is returned unchanged, including the case of its name. created is true just when
// a row was inserted.
std::optional<KeyId> RegistryStore::AddChild(KeyId parent, std::u16string_view name, bool& created)
{
    created = false;
    if (auto existing = Child(parent, name)) return existing;
    SqliteStatement s(m_db->Handle(), "INSERT INTO keys(parent, folded, name, written) VALUES (?1, ?2, ?3, ?4)");
    s.Bind(1, parent).Bind(2, Folded(name)).Bind(3, Utf16ToUtf8(name)).Bind(4, FileTimeNow());
    if (!s.Run()) {
        m_failed = true;
        return std::nullopt;
    }
    created = true;
    Touch(parent);
    // Relies on Touch running an UPDATE, which leaves SQLite's last inserted row id alone; an
    // INSERT in between would return the wrong key.
    return m_db->LastInsertRowId();
}

std::vector<std::u16string> RegistryStore::ChildNames(KeyId parent)
{
    std::vector<std::u16string> names;
    SqliteStatement s(m_db->Handle(), "SELECT name FROM keys WHERE parent = ?1 ORDER BY folded");
    s.Bind(1, parent);
    while (s.Step()) names.push_back(Utf8ToUtf16(s.Text(0)));
    Check(s);
    return names;
}

bool RegistryStore::HasChildren(KeyId key)
{
    SqliteStatement s(m_db->Handle(), "SELECT 1 FROM keys WHERE parent = ?1 LIMIT 1");
    s.Bind(1, key);
    const bool found = s.Step();
    Check(s);
    return found;
}

std::int64_t RegistryStore::LastWriteTime(KeyId key)
{
    SqliteStatement s(m_db->Handle(), "SELECT written FROM keys WHERE id = ?1");
    s.Bind(1, key);
    if (s.Step()) return s.Int(0);
    Check(s);
    return 0;
}

void RegistryStore::Touch(KeyId key)
{
    SqliteStatement s(m_db->Handle(), "UPDATE keys SET written = ?2 WHERE id = ?1");
    s.Bind(1, key).Bind(2, FileTimeNow());
    if (!s.Run()) m_failed = true;
}

// The values go first because the tree is found by following parent links in keys; with the keys
// gone, the values below could no longer be reached. The tree leaves out key itself, so its own
// values need the extra condition and its row survives.
void RegistryStore::DeleteContent(KeyId key)
{
    static const char* const kStatements[] = {
        "WITH RECURSIVE tree(id) AS (SELECT id FROM keys WHERE parent = ?1 "
        "UNION ALL SELECT k.id FROM keys k JOIN tree ON k.parent = tree.id) "
        "DELETE FROM vals WHERE key IN tree OR key = ?1",
        "WITH RECURSIVE tree(id) AS (SELECT id FROM keys WHERE parent = ?1 "
        "UNION ALL SELECT k.id FROM keys k JOIN tree ON k.parent = tree.id) "
        "DELETE FROM keys WHERE id IN tree",
    };
    for (const char* sql : kStatements) {
        SqliteStatement s(m_db->Handle(), sql);
        s.Bind(1, key);
        if (!s.Run()) m_failed = true;
    }
    Touch(key);
}

void RegistryStore::DeleteTree(KeyId key)
{
    KeyId parent = 0;
    {
        // The parent has to be read while the row still exists. The inner block ends this query
        // before the deletes begin.
        SqliteStatement s(m_db->Handle(), "SELECT parent FROM keys WHERE id = ?1");
        s.Bind(1, key);
        if (s.Step()) parent = s.Int(0);
        Check(s);
    }
    DeleteContent(key);
    SqliteStatement s(m_db->Handle(), "DELETE FROM keys WHERE id = ?1");
    s.Bind(1, key);
    if (!s.Run()) m_failed = true;
    // Losing a subkey counts as a write to the parent; 0 means a root or a key that was not found.
    if (parent != 0) Touch(parent);
}

std::optional<ValueRecord> RegistryStore::Value(KeyId key, std::u16string_view name)
{
    SqliteStatement s(m_db->Handle(), "SELECT name, type, data FROM vals WHERE key = ?1 AND folded = ?2");
    s.Bind(1, key).Bind(2, Folded(name));
    if (!s.Step()) {
        Check(s);
        return std::nullopt;
    }
    return ValueRecord{Utf8ToUtf16(s.Text(0)), static_cast<DWORD>(s.Int(1)), s.Blob(2)};
}

std::optional<ValueRecord> RegistryStore::ValueAt(KeyId key, DWORD index)
{
    // Row ids grow with each insert, so this is the order of first writing. An index past the end
    // gives no row and so nullopt.
    SqliteStatement s(m_db->Handle(), "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
    s.Bind(1, key).Bind(2, static_cast<std::int64_t>(index));
    if (!s.Step()) {
        Check(s);
        return std::nullopt;
    }
    return ValueRecord{Utf8ToUtf16(s.Text(0)), static_cast<DWORD>(s.Int(1)), s.Blob(2)};
}

// Updating leaves the row id alone, so ValueAt still finds the value at its old index; a value
// removed and set again gets a new id and moves to the end.
void RegistryStore::PutValue(KeyId key, std::u16string_view name, DWORD type, const BYTE* data, size_t size)
{
    // An existing value keeps its place and the case of its name.
    SqliteStatement s(m_db->Handle(),
                      "INSERT INTO vals(key, folded, name, type, data) VALUES (?1, ?2, ?3, ?4, ?5) "
                      "ON CONFLICT(key, folded) DO UPDATE SET type = excluded.type, data = excluded.data");
    s.Bind(1, key).Bind(2, Folded(name)).Bind(3, Utf16ToUtf8(name)).Bind(4, static_cast<std::int64_t>(type));
    s.BindBlob(5, data, size);
    if (!s.Run()) m_failed = true;
    Touch(key);
}

// False means either that there was no such value or that the statement failed; the failure flag
// tells which.
bool RegistryStore::RemoveValue(KeyId key, std::u16string_view name)
{
    SqliteStatement s(m_db->Handle(), "DELETE FROM vals WHERE key = ?1 AND folded = ?2");
    s.Bind(1, key).Bind(2, Folded(name));
    if (!s.Run()) {
        m_failed = true;
        return false;
    }
    // Counts the rows of the latest statement, so it has to be read before Touch runs its own
    // UPDATE.
    const bool removed = sqlite3_changes(m_db->Handle()) > 0;
    if (removed) Touch(key);
    return removed;
}

ValueStatistics RegistryStore::Values(KeyId key)
{
    ValueStatistics out;
    SqliteStatement s(m_db->Handle(), "SELECT name, length(data) FROM vals WHERE key = ?1");
    s.Bind(1, key);
    while (s.Step()) {
        ++out.count;
        // Names are stored as UTF-8 but measured in UTF-16 units, so each is converted first: é is
        // two bytes but counts as 1. The data length is in bytes.
        const auto nameLength = static_cast<DWORD>(Utf8ToUtf16(s.Text(0)).size());
        if (nameLength > out.longestName) out.longestName = nameLength;
        if (static_cast<DWORD>(s.Int(1)) > out.largestData) out.largestData = static_cast<DWORD>(s.Int(1));
    }
    Check(s);
    return out;
}

}  // namespace platform::registry
