/*
 * Stores reported events in a SQLite file under the system root and reads them back in order.
 * RegisterEventSourceW hands out a handle that maps to a source name in this process's memory;
 * ReportEventW turns the handle back into the name and writes one row, so stored entries do not
 * depend on the handle afterwards. The event's strings travel as one blob, written by PackStrings
 * and split again by UnpackStrings, and these two must agree on the format.
 */
#include "platform/services/event_log.h"

#include <memory>
#include <unordered_map>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/base/sqlite_database.h"
#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"

namespace {

// AUTOINCREMENT numbers grow and are not reused, which lets ReadEventLog recover the order of
// reports by sorting on number. A change to the strings blob would also affect rows already in the
// file.
constexpr const char* kEventLogSchema = R"sql(
CREATE TABLE IF NOT EXISTS entries(
    number INTEGER PRIMARY KEY AUTOINCREMENT,
    source TEXT NOT NULL, type INTEGER NOT NULL, category INTEGER NOT NULL, event_id INTEGER NOT NULL,
    strings BLOB NOT NULL, data BLOB NOT NULL, process_id INTEGER NOT NULL);
)sql";

std::shared_ptr<platform::SqliteDatabase> EventLogDatabase()
{
    // Guards the open database, which follows the system root; held while
    // it is opened, which takes no other lock.
    static platform::Mutex lock;
    // Not deleted, so events can still be reported while static objects are being destroyed.
    static auto* current J82_PT_GUARDED_BY(lock) = new std::shared_ptr<platform::SqliteDatabase>();
    const std::string path = platform::SystemRoot() + "/eventlog.db";
    platform::MutexLock guard(lock);
    // A moved system root switches to that root's log; a failed open is tried again on the next
    // call.
    if (!*current || (*current)->Path() != path) *current = platform::SqliteDatabase::Open(path, kEventLogSchema);
    return *current;
}

struct Sources {
    // Guards the registered event sources and the next handle; held only to look one up, add or remove it.
    platform::Mutex lock;
    // Keyed by handle, not by name: registering a name twice gives two handles, each to be
    // deregistered by itself.
    std::unordered_map<ULONG_PTR, std::u16string> byHandle J82_GUARDED_BY(lock);
    // Grows by 4 with each registration (0x7000, 0x7004, ...) and does not go back on removal, so
    // a stale handle does not come to mean a newer source.
    ULONG_PTR next J82_GUARDED_BY(lock) = 0x7000;
};

Sources& TheSources()
{
    static auto* sources = new Sources();
    return *sources;
}

// The strings as UTF-16LE, each with its terminating zero.
std::vector<BYTE> PackStrings(WORD count, LPCWSTR* strings)
{
    std::vector<BYTE> out;
    for (WORD i = 0; i < count; ++i) {
        // A null pointer in the array counts as an empty string, so the entry keeps as many
        // strings as were reported.
        const WCHAR* s = strings[i] != nullptr ? strings[i] : u"";
        const size_t n = platform::WideLength(s);
        // Runs to n inclusive to write the terminator. "Hi" followed by a null pointer gives 48 00
        // 69 00 00 00, then 00 00.
        for (size_t k = 0; k <= n; ++k) {
            const auto unit = static_cast<unsigned>(k < n ? s[k] : 0);
            out.push_back(static_cast<BYTE>(unit & 0xFF));
            out.push_back(static_cast<BYTE>(unit >> 8));
        }
    }
    return out;
}

// Reverses PackStrings: each zero unit ends a string, so two zeros in a row yield an empty one.
// Units after the last zero, and an odd last byte, are dropped.
std::vector<std::u16string> UnpackStrings(const std::vector<unsigned char>& bytes)
{
    std::vector<std::u16string> out;
    std::u16string current;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == 0) {
            out.push_back(current);
            current.clear();
        } else {
            current.push_back(unit);
        }
    }
    return out;
}

}  // namespace

HANDLE RegisterEventSourceW(LPCWSTR serverName, LPCWSTR sourceName)
{
    // Null and "" both mean the local computer; any other name is refused before the source name
    // is looked at.
    if (serverName != nullptr && serverName[0] != 0) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (sourceName == nullptr || sourceName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Sources& s = TheSources();
    platform::MutexLock guard(s.lock);
    const ULONG_PTR value = s.next;
    s.next += 4;
    s.byHandle.emplace(value, std::u16string(sourceName));
    return reinterpret_cast<HANDLE>(value);
}

BOOL DeregisterEventSource(HANDLE eventLog)
{
    Sources& s = TheSources();
    platform::MutexLock guard(s.lock);
    // erase returns the number of entries removed, so an unknown or already removed handle gives 0
    // and fails.
    if (s.byHandle.erase(reinterpret_cast<ULONG_PTR>(eventLog)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL ReportEventW(HANDLE eventLog, WORD type, WORD category, DWORD eventId, PSID, WORD stringCount, DWORD dataSize,
                  LPCWSTR* strings, LPVOID rawData)
{
    std::u16string source;
    {
        // The name is copied out so that the lock is free again before the database work.
        // Deregistering the source from another thread after this point does not disturb the
        // report.
        Sources& s = TheSources();
        platform::MutexLock guard(s.lock);
        auto it = s.byHandle.find(reinterpret_cast<ULONG_PTR>(eventLog));
        if (it == s.byHandle.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        source = it->second;
    }
    // Null arrays are accepted when their count is zero; PackStrings then reads nothing.
    if ((stringCount != 0 && strings == nullptr) || (dataSize != 0 && rawData == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::vector<BYTE> packed = PackStrings(stringCount, strings);
    auto db = EventLogDatabase();
    if (!db) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    platform::SqliteTransaction tx(*db, platform::SqliteTransaction::Kind::Write);
    platform::SqliteStatement s(db->Handle(),
                                "INSERT INTO entries(source, type, category, event_id, strings, data, process_id) "
                                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.Bind(1, platform::Utf16ToUtf8(source))
        .Bind(2, static_cast<std::int64_t>(type))
        .Bind(3, static_cast<std::int64_t>(category))
        .Bind(4, static_cast<std::int64_t>(eventId))
        .BindBlob(5, packed.data(), packed.size())
        .BindBlob(6, rawData, dataSize)
        .Bind(7, static_cast<std::int64_t>(GetCurrentProcessId()));
    // Run is reached only if the transaction began, and TRUE is returned only once the commit has
    // succeeded. All three failures look the same to the caller.
    if (!tx.Began() || !s.Run() || !tx.Commit()) {
        SetLastError(ERROR_CANTWRITE);
        return FALSE;
    }
    return TRUE;
}

namespace platform {

std::vector<EventLogEntry> ReadEventLog()
{
    std::vector<EventLogEntry> out;
    auto db = EventLogDatabase();
    // A log that cannot be opened looks the same as one without entries.
    if (!db) return out;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Read);
    SqliteStatement s(
        db->Handle(),
        "SELECT source, type, category, event_id, strings, data, process_id FROM entries ORDER BY number");
    while (s.Step()) {
        EventLogEntry e;
        // The column indexes follow the order of the SELECT list, so the two must be changed
        // together.
        e.source = Utf8ToUtf16(s.Text(0));
        e.type = static_cast<WORD>(s.Int(1));
        e.category = static_cast<WORD>(s.Int(2));
        e.eventId = static_cast<DWORD>(s.Int(3));
        e.strings = UnpackStrings(s.Blob(4));
        const auto data = s.Blob(5);
        e.data.assign(data.begin(), data.end());
        e.processId = static_cast<DWORD>(s.Int(6));
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace platform
