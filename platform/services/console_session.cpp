/*
 * Answers session queries from a SQLite file under the system root, with built-in defaults where
 * nothing is stored. Each query and each setter gets the shared connection from Database and does
 * its work in one transaction. Queries fall back to session 1, or to the process's own user for
 * that session, when the database does not open or has no matching row; setters return false when
 * it does not open. Process rows are tied to a start time as well as an id, so a reused id does
 * not inherit a session.
 */
#include "platform/services/console_session.h"

#include <memory>
#include <optional>
#include <string>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/sqlite_database.h"
#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/services/account_names.h"
#include "platform/sync/process_identity.h"

namespace {

using platform::SqliteDatabase;
using platform::SqliteStatement;
using platform::SqliteTransaction;
using platform::sync::ProcessIdentity;

constexpr DWORD kDefaultSession = 1;

// The CHECK holds console_session to a single row, which SetActiveConsoleSession overwrites.
// process_session has one row per pid, and start_time tells which process with that pid the row
// was meant for.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS console_session(
    id INTEGER PRIMARY KEY CHECK (id = 1),
    session INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS process_session(
    pid INTEGER PRIMARY KEY,
    start_time INTEGER NOT NULL,
    session INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS session_user(
    session INTEGER PRIMARY KEY,
    name TEXT NOT NULL);
)sql";

std::shared_ptr<SqliteDatabase> Database()
{
    // Guards the open database, which follows the system root; held while
    // it is opened, which takes no other lock.
    static platform::Mutex lock;
    // Allocated once and not deleted, so the pointer stays usable while the process shuts down.
    static auto* current J82_PT_GUARDED_BY(lock) = new std::shared_ptr<SqliteDatabase>();
    // Worked out before the lock is taken, so SystemRoot does not run under it.
    const std::string path = platform::SystemRoot() + "/sessions.db";
    platform::MutexLock guard(lock);
    // Opens again when the system root has moved, or when the last attempt left no database.
    // Callers still holding the earlier shared_ptr keep that database alive until they let go.
    if (!*current || (*current)->Path() != path) *current = SqliteDatabase::Open(path, kSchema);
    return *current;
}

// The running process of the id, with its start time.
std::optional<ProcessIdentity> RunningProcess(DWORD processId)
{
    const auto startTime = platform::sync::StartTimeOf(processId);
    if (!startTime) return std::nullopt;
    return ProcessIdentity{processId, *startTime};
}

}  // namespace

DWORD WTSGetActiveConsoleSessionId()
{
    auto db = Database();
    if (!db) return kDefaultSession;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Read);
    SqliteStatement s(db->Handle(), "SELECT session FROM console_session WHERE id = 1");
    // A stored kNoConsoleSession comes back unchanged: it is bound as 4294967295 and the cast to
    // DWORD gives 0xFFFFFFFF again.
    return s.Step() ? static_cast<DWORD>(s.Int(0)) : kDefaultSession;
}

BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId)
{
    const auto process = RunningProcess(processId);
    if (!process || sessionId == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD session = kDefaultSession;
    if (auto db = Database()) {
        SqliteTransaction tx(*db, SqliteTransaction::Kind::Read);
        // With a row for pid 400, start time 10, session 3, a later process 400 with start time 99
        // finds no match and reports session 1.
        SqliteStatement s(db->Handle(), "SELECT session FROM process_session WHERE pid = ?1 AND start_time = ?2");
        s.Bind(1, static_cast<std::int64_t>(process->pid)).Bind(2, static_cast<std::int64_t>(process->startTime));
        if (s.Step()) session = static_cast<DWORD>(s.Int(0));
    }
    *sessionId = session;
    return TRUE;
}

BOOL WTSQuerySessionInformationW(HANDLE server, DWORD sessionId, WTS_INFO_CLASS infoClass, LPWSTR* buffer,
                                 DWORD* bytesReturned)
{
    if (server != WTS_CURRENT_SERVER_HANDLE || infoClass != WTSUserName || buffer == nullptr ||
        bytesReturned == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Stays unset when there is no row, which differs from a stored empty name: that one means
    // nobody is logged on and must not fall back to the process's user.
    std::optional<std::u16string> name;
    if (auto db = Database()) {
        SqliteTransaction tx(*db, SqliteTransaction::Kind::Read);
        SqliteStatement s(db->Handle(), "SELECT name FROM session_user WHERE session = ?1");
        s.Bind(1, static_cast<std::int64_t>(sessionId));
        if (s.Step()) name = platform::Utf8ToUtf16(s.Text(0));
    }
    // An unknown session is not an error; it yields an empty name and TRUE.
    if (!name) name = sessionId == kDefaultSession ? platform::ProcessUserName() : std::u16string();
    // Must be an array of WCHAR from new[], because WTSFreeMemory releases it with delete[] on
    // that type. For "anna" it holds 5 units and the caller is told 10 bytes.
    auto* copy = new WCHAR[name->size() + 1];
    std::copy(name->begin(), name->end(), copy);
    copy[name->size()] = 0;
    *buffer = copy;
    *bytesReturned = static_cast<DWORD>((name->size() + 1) * sizeof(WCHAR));
    return TRUE;
}

void WTSFreeMemory(void* memory) { delete[] static_cast<WCHAR*>(memory); }

namespace platform {

bool SetSessionUserName(DWORD sessionId, const std::u16string& userName)
{
    auto db = Database();
    if (!db) return false;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Write);
    SqliteStatement s(db->Handle(),
                      "INSERT INTO session_user(session, name) VALUES (?1, ?2) "
                      "ON CONFLICT(session) DO UPDATE SET name = excluded.name");
    s.Bind(1, static_cast<std::int64_t>(sessionId)).Bind(2, platform::Utf16ToUtf8(userName));
    // The chain stops at the first failure, so the insert does not run unless the transaction
    // began, and true is returned only after the commit.
    return tx.Began() && s.Run() && tx.Commit();
}

bool SetActiveConsoleSession(DWORD sessionId)
{
    auto db = Database();
    if (!db) return false;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Write);
    SqliteStatement s(db->Handle(),
                      "INSERT INTO console_session(id, session) VALUES (1, ?1) "
                      "ON CONFLICT(id) DO UPDATE SET session = excluded.session");
    // The session number is stored as given; no check is made that anything runs in it.
    s.Bind(1, static_cast<std::int64_t>(sessionId));
    return tx.Began() && s.Run() && tx.Commit();
}

bool SetProcessSession(DWORD processId, DWORD sessionId)
{
    // The start time is looked up here, so the process must be running now; for one that has ended
    // nothing is written.
    const auto process = RunningProcess(processId);
    auto db = Database();
    if (!process || !db) return false;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Write);
    // The update replaces start_time too. Otherwise a row left by an ended process with the same
    // pid would keep its old time, and ProcessIdToSessionId would not find the new session.
    SqliteStatement s(db->Handle(),
                      "INSERT INTO process_session(pid, start_time, session) VALUES (?1, ?2, ?3) "
                      "ON CONFLICT(pid) DO UPDATE SET start_time = excluded.start_time, session = excluded.session");
    s.Bind(1, static_cast<std::int64_t>(process->pid))
        .Bind(2, static_cast<std::int64_t>(process->startTime))
        .Bind(3, static_cast<std::int64_t>(sessionId));
    return tx.Began() && s.Run() && tx.Commit();
}

}  // namespace platform
