/*
 * Wraps an SQLite connection, its statements and its transactions. Opening switches the file to
 * WAL and runs the schema in a write transaction, and yields a database only when both succeed. A
 * statement remembers a failure, so binds can be chained and checked once at the end. A
 * transaction takes the database's lock and rolls back unless a commit was tried.
 */
#include "platform/base/sqlite_database.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

namespace {

constexpr int kBusyTimeoutMs = 20000;

}  // namespace

SqliteStatement::SqliteStatement(sqlite3* db, const char* sql)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        m_statement = nullptr;
        m_failed = true;
    }
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_statement); }

SqliteStatement& SqliteStatement::Bind(int index, std::int64_t value)
{
    if (m_statement != nullptr && sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) m_failed = true;
    return *this;
}

SqliteStatement& SqliteStatement::Bind(int index, std::string_view text)
{
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's text may go
    // away afterwards.
    if (m_statement != nullptr && sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()),
                                                    SQLITE_TRANSIENT) != SQLITE_OK) {
        m_failed = true;
    }
    return *this;
}

SqliteStatement& SqliteStatement::BindBlob(int index, const void* data, size_t size)
{
    // A null data pointer would bind SQL NULL, so an empty blob passes a real address with size 0.
    static const unsigned char empty = 0;
    if (m_statement != nullptr && sqlite3_bind_blob(m_statement, index, size == 0 ? &empty : data,
                                                    static_cast<int>(size), SQLITE_TRANSIENT) != SQLITE_OK) {
        m_failed = true;
    }
    return *this;
}

bool SqliteStatement::Step()
{
    // After a failed prepare or bind the statement is not stepped, so it cannot run with a
    // parameter missing.
    if (m_statement == nullptr || m_failed) return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) m_failed = true;
    return false;
}

bool SqliteStatement::Run()
{
    Step();
    return !m_failed;
}

std::int64_t SqliteStatement::Int(int column) const { return sqlite3_column_int64(m_statement, column); }

std::string SqliteStatement::Text(int column) const
{
    const auto* text = sqlite3_column_text(m_statement, column);
    // The size is asked for after the text, since fetching the text may convert the value and
    // change its byte count. Using it keeps embedded zeros.
    const int size = sqlite3_column_bytes(m_statement, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
}

std::vector<unsigned char> SqliteStatement::Blob(int column) const
{
    const auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return data == nullptr ? std::vector<unsigned char>() : std::vector<unsigned char>(data, data + size);
}

namespace {

// The connection's last failure said so, or the file system of the file
// has no block left (a later call on the connection may have cleared the
// failure's code).
bool FullDisk(sqlite3* db, const std::string& path)
{
    const int system = sqlite3_system_errno(db);
    if (sqlite3_errcode(db) == SQLITE_FULL || system == ENOSPC || system == EDQUOT) return true;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    struct statvfs space {};
    return statvfs(folder.c_str(), &space) == 0 && space.f_bavail == 0;
}

}  // namespace

bool SqliteDatabase::DiskFull() const { return FullDisk(m_db, m_path); }

std::shared_ptr<SqliteDatabase> SqliteDatabase::Open(const std::string& path, const char* schema, bool* diskFull)
{
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (diskFull != nullptr) *diskFull = false;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when the open fails, so the reason is read from
        // it before it is closed.
        if (diskFull != nullptr && db != nullptr) *diskFull = FullDisk(db, path);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // From here the shared object owns the connection, and the failure returns below close it
    // through the destructor.
    std::shared_ptr<SqliteDatabase> result(new SqliteDatabase(path, db));
    // Switching to WAL needs a moment alone with the file; another process
    // that opens it at the same time may hold it briefly.
    bool wal = false;
    for (int attempt = 0; attempt < 200 && !wal; ++attempt) {
        SqliteStatement mode(db, "PRAGMA journal_mode=WAL");
        wal = mode.Step() && mode.Text(0) == "wal";
        if (!wal) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!wal) {
        if (diskFull != nullptr) *diskFull = FullDisk(db, path);
        return nullptr;
    }
    result->Exec("PRAGMA synchronous=NORMAL");
    {
        SqliteTransaction tx(*result, SqliteTransaction::Kind::Write);
        if (!tx.Began() || !result->Exec(schema) || !tx.Commit()) {
            if (diskFull != nullptr) *diskFull = FullDisk(db, path);
            return nullptr;
        }
    }
    return result;
}

SqliteDatabase::~SqliteDatabase() { sqlite3_close(m_db); }

bool SqliteDatabase::Exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::int64_t SqliteDatabase::LastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }

SqliteTransaction::SqliteTransaction(SqliteDatabase& db, Kind kind) : m_db(db), m_lock(db.Lock())
{
    // BEGIN IMMEDIATE takes the write lock now, so contention shows here and not at the first
    // write; a plain BEGIN waits until a statement needs a lock.
    m_began = m_db.Exec(kind == Kind::Write ? "BEGIN IMMEDIATE" : "BEGIN");
}

SqliteTransaction::~SqliteTransaction()
{
    if (m_began && !m_done) m_db.Exec("ROLLBACK");
}

bool SqliteTransaction::Commit()
{
    if (!m_began || m_done) return false;
    // Set before the attempt, so the destructor does not roll back again after a failed COMMIT.
    m_done = true;
    if (m_db.Exec("COMMIT")) return true;
    // A failed COMMIT can leave the transaction open; ending it here lets the connection begin
    // another.
    m_db.Exec("ROLLBACK");
    return false;
}

}  // namespace platform
