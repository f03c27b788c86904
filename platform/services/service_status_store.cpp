/*
 * Keeps one row per service in services.db under the system root, where processes that report a
 * state and processes that control services meet. Each entry point fetches the shared database,
 * opens a transaction and finds the row by its folded name. WriteStatus creates or refreshes a
 * row, while SetProcessId and PostControl change only a row that exists. TakeControl reads the
 * waiting control and clears it as one step. A database that can't be opened shows up as nullopt,
 * false or 0, never as an exception raised here.
 */
#include "platform/services/service_status_store.h"

#include <memory>

#include "platform/base/mutex.h"
#include "platform/base/sqlite_database.h"
#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"

namespace platform::services {

namespace {

// The key column holds the result of Key(), so names that differ only in case share a row.
// pending_control needs its default because WriteStatus does not name it when inserting: a new row
// starts with no control waiting.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS service_status(
    folded TEXT PRIMARY KEY,
    type INTEGER NOT NULL, state INTEGER NOT NULL, accepted INTEGER NOT NULL,
    exit_code INTEGER NOT NULL, specific_exit_code INTEGER NOT NULL,
    check_point INTEGER NOT NULL, wait_hint INTEGER NOT NULL,
    process_id INTEGER NOT NULL, flags INTEGER NOT NULL,
    pending_control INTEGER NOT NULL DEFAULT 0);
)sql";

// Returns its own reference, so a caller can finish on the old database while another thread
// switches to a new system root. Callers must test for null.
std::shared_ptr<SqliteDatabase> Database()
{
    // Guards the open database, which follows the system root; held while
    // it is opened, which takes no other lock.
    static platform::Mutex lock;
    // Allocated once and never freed, so calls made during process exit still find it.
    static auto* current J82_PT_GUARDED_BY(lock) = new std::shared_ptr<SqliteDatabase>();
    const std::string path = SystemRoot() + "/services.db";
    platform::MutexLock guard(lock);
    if (!*current || (*current)->Path() != path) *current = SqliteDatabase::Open(path, kSchema);
    return *current;
}

// Reads and writes must fold names the same way; changing this would leave existing rows
// unreachable.
std::string Key(const std::u16string& name) { return Utf16ToUtf8(FoldCase(name)); }

}  // namespace

// Gives the state as stored, without checking that the recorded process still runs. nullopt covers
// both a missing row and a missing database.
std::optional<StoredStatus> ReadStatus(const std::u16string& serviceName)
{
    auto db = Database();
    if (!db) return std::nullopt;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Read);
    SqliteStatement s(db->Handle(),
                      "SELECT type, state, accepted, exit_code, specific_exit_code, check_point, wait_hint, "
                      "process_id, flags, pending_control FROM service_status WHERE folded = ?1");
    s.Bind(1, Key(serviceName));
    if (!s.Step()) return std::nullopt;
    StoredStatus out;
    // The order must match the SELECT list: column 0 is type, column 9 is pending_control.
    DWORD* fields[] = {&out.status.dwServiceType,
                       &out.status.dwCurrentState,
                       &out.status.dwControlsAccepted,
                       &out.status.dwWin32ExitCode,
                       &out.status.dwServiceSpecificExitCode,
                       &out.status.dwCheckPoint,
                       &out.status.dwWaitHint,
                       &out.status.dwProcessId,
                       &out.status.dwServiceFlags,
                       &out.pendingControl};
    for (int i = 0; i < 10; ++i) *fields[i] = static_cast<DWORD>(s.Int(i));
    return out;
}

// The update part leaves pending_control out as well, so a control that waits survives a status
// report.
bool WriteStatus(const std::u16string& serviceName, const SERVICE_STATUS_PROCESS& status)
{
    auto db = Database();
    if (!db) return false;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Write);
    SqliteStatement s(db->Handle(),
                      "INSERT INTO service_status(folded, type, state, accepted, exit_code, specific_exit_code, "
                      "check_point, wait_hint, process_id, flags) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10) "
                      "ON CONFLICT(folded) DO UPDATE SET type = excluded.type, state = excluded.state, "
                      "accepted = excluded.accepted, exit_code = excluded.exit_code, "
                      "specific_exit_code = excluded.specific_exit_code, check_point = excluded.check_point, "
                      "wait_hint = excluded.wait_hint, process_id = excluded.process_id, flags = excluded.flags");
    s.Bind(1, Key(serviceName));
    const DWORD fields[] = {status.dwServiceType,
                            status.dwCurrentState,
                            status.dwControlsAccepted,
                            status.dwWin32ExitCode,
                            status.dwServiceSpecificExitCode,
                            status.dwCheckPoint,
                            status.dwWaitHint,
                            status.dwProcessId,
                            status.dwServiceFlags};
    // Parameter 1 is the key, so field i goes to parameter i + 2: type to ?2, flags to ?10.
    // Widening to 64 bits keeps values above 0x7FFFFFFF positive.
    for (int i = 0; i < 9; ++i) s.Bind(i + 2, static_cast<std::int64_t>(fields[i]));
    return tx.Began() && s.Run() && tx.Commit();
}

// An UPDATE that matches no row is no error to SQLite and no row count is checked here, so true
// does not prove that the service had a row.
bool SetProcessId(const std::u16string& serviceName, DWORD processId)
{
    auto db = Database();
    if (!db) return false;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Write);
    SqliteStatement s(db->Handle(), "UPDATE service_status SET process_id = ?2 WHERE folded = ?1");
    s.Bind(1, Key(serviceName)).Bind(2, static_cast<std::int64_t>(processId));
    return tx.Began() && s.Run() && tx.Commit();
}

bool RemoveStatus(const std::u16string& serviceName)
{
    auto db = Database();
    if (!db) return false;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Write);
    SqliteStatement s(db->Handle(), "DELETE FROM service_status WHERE folded = ?1");
    s.Bind(1, Key(serviceName));
    return tx.Began() && s.Run() && tx.Commit();
}

// There is one slot per service: posting 1 while 4 still waits leaves only 1.
bool PostControl(const std::u16string& serviceName, DWORD control)
{
    auto db = Database();
    if (!db) return false;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Write);
    SqliteStatement s(db->Handle(), "UPDATE service_status SET pending_control = ?2 WHERE folded = ?1");
    s.Bind(1, Key(serviceName)).Bind(2, static_cast<std::int64_t>(control));
    return tx.Began() && s.Run() && tx.Commit();
}

// Reading and clearing share one write transaction, so a control posted by another process can't
// slip in between and be wiped unseen.
DWORD TakeControl(const std::u16string& serviceName)
{
    auto db = Database();
    if (!db) return 0;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Write);
    if (!tx.Began()) return 0;
    DWORD control = 0;
    {
        SqliteStatement s(db->Handle(), "SELECT pending_control FROM service_status WHERE folded = ?1");
        s.Bind(1, Key(serviceName));
        if (s.Step()) control = static_cast<DWORD>(s.Int(0));
    }
    // Nothing waits, so there is nothing to write or commit.
    if (control == 0) return 0;
    SqliteStatement clear(db->Handle(), "UPDATE service_status SET pending_control = 0 WHERE folded = ?1");
    clear.Bind(1, Key(serviceName));
    // The control is handed out only once its removal is committed; otherwise the caller gets 0.
    return clear.Run() && tx.Commit() ? control : 0;
}

}  // namespace platform::services
