#pragma once

// Internal: a SQLite database file in the system root that several processes
// share. WAL journal, a busy timeout, and one lock per connection so the
// threads of a process take turns; every public call of a store runs as one
// transaction.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>
#include "platform/base/mutex.h"

namespace platform {

class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const char* sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool Ok() const { return m_statement != nullptr; }
    SqliteStatement& Bind(int index, std::int64_t value);
    SqliteStatement& Bind(int index, std::string_view text);
    SqliteStatement& BindBlob(int index, const void* data, size_t size);
    // Next row: true when one is there; false at the end or on an error
    // (Failed() tells which).
    bool Step();
    bool Failed() const { return m_failed; }
    // Runs a statement that returns no rows; true when it worked.
    bool Run();

    std::int64_t Int(int column) const;
    std::string Text(int column) const;
    std::vector<unsigned char> Blob(int column) const;

private:
    sqlite3_stmt* m_statement = nullptr;
    bool m_failed = false;
};

class SqliteDatabase {
public:
    // Opens (creating when missing) the file and applies the schema. Null
    // when the file cannot be opened; then *diskFull (when given) tells
    // whether its file system was full.
    static std::shared_ptr<SqliteDatabase> Open(const std::string& path, const char* schema, bool* diskFull = nullptr);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    const std::string& Path() const { return m_path; }
    platform::RecursiveMutex& Lock() { return m_lock; }
    sqlite3* Handle() { return m_db; }
    bool Exec(const char* sql);
    std::int64_t LastInsertRowId() const;
    // The last failure on this connection was a full file system (or quota).
    bool DiskFull() const;

private:
    SqliteDatabase(std::string path, sqlite3* db) : m_path(std::move(path)), m_db(db) {}

    std::string m_path;
    sqlite3* m_db;
    // One transaction at a time on this connection: a SqliteTransaction holds
    // it from its start to its end (recursive: a thread may begin one inside
    // another); other processes are kept apart by SQLite's own file locks.
    platform::RecursiveMutex m_lock;
};

// One transaction, rolled back unless committed. Write transactions take the
// database's write lock at once (BEGIN IMMEDIATE), so two processes never
// deadlock upgrading a read.
class SqliteTransaction {
public:
    enum class Kind { Read, Write };
    SqliteTransaction(SqliteDatabase& db, Kind kind);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    bool Began() const { return m_began; }
    bool Commit();

private:
    SqliteDatabase& m_db;
    // The database's lock, held from the start of the transaction to its end.
    platform::RecursiveMutexLock m_lock;
    bool m_began = false;
    bool m_done = false;
};

}  // namespace platform
