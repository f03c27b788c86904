/*
 * Writes each message box as a row in a SQLite database under the system root and answers from the
 * style bits alone, so the reply does not depend on whether the row was written. Both the writer
 * and the reader of the rows get their database from MessageBoxDatabase, which opens it on first
 * use and again when the root moves.
 */
#include "platform/windows/message_box.h"

#include <memory>

#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/base/sqlite_database.h"
#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"

namespace {

constexpr const char* kMessageBoxSchema = R"sql(
CREATE TABLE IF NOT EXISTS boxes(
    number INTEGER PRIMARY KEY AUTOINCREMENT,
    caption TEXT NOT NULL, text TEXT NOT NULL, type INTEGER NOT NULL, process_id INTEGER NOT NULL);
)sql";

std::shared_ptr<platform::SqliteDatabase> MessageBoxDatabase()
{
    // Guards the open database, which follows the system root; held while
    // it is opened, which takes no other lock.
    static platform::Mutex lock;
    // Allocated once and not freed, so it outlives static destruction. A null result from Open is
    // tried again on the next call.
    static auto* current J82_PT_GUARDED_BY(lock) = new std::shared_ptr<platform::SqliteDatabase>();
    const std::string path = platform::SystemRoot() + "/messageboxes.db";
    platform::MutexLock guard(lock);
    if (!*current || (*current)->Path() != path) *current = platform::SqliteDatabase::Open(path, kMessageBoxSchema);
    // The copy keeps a caller's database alive even if another thread replaces it here.
    return *current;
}

}  // namespace

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    if (auto db = MessageBoxDatabase()) {
        const std::string captionText = platform::Utf16ToUtf8(caption != nullptr ? caption : u"Error");
        const std::string bodyText = platform::Utf16ToUtf8(text != nullptr ? text : u"");
        platform::SqliteTransaction tx(*db, platform::SqliteTransaction::Kind::Write);
        platform::SqliteStatement s(db->Handle(),
                                    "INSERT INTO boxes(caption, text, type, process_id) VALUES (?1, ?2, ?3, ?4)");
        s.Bind(1, captionText)
            .Bind(2, bodyText)
            .Bind(3, static_cast<std::int64_t>(type))
            .Bind(4, static_cast<std::int64_t>(GetCurrentProcessId()));
        if (tx.Began() && s.Run()) tx.Commit();
    }
    // The low four bits hold the button set, so icon bits do not matter: MB_YESNO | MB_ICONWARNING
    // is 0x34, masked to 4, answered IDNO.
    switch (type & 0x0F) {
    case MB_OKCANCEL: return IDCANCEL;
    case MB_YESNO: return IDNO;
    default: return IDOK;
    }
}

namespace platform {

std::vector<RecordedMessageBox> RecordedMessageBoxes()
{
    std::vector<RecordedMessageBox> boxes;
    auto db = MessageBoxDatabase();
    if (!db) return boxes;
    SqliteTransaction tx(*db, SqliteTransaction::Kind::Read);
    // Declared after the transaction, so it is destroyed before it.
    SqliteStatement select(db->Handle(), "SELECT caption, text, type, process_id FROM boxes ORDER BY number");
    while (select.Step()) {
        boxes.push_back(RecordedMessageBox{Utf8ToUtf16(select.Text(0)), Utf8ToUtf16(select.Text(1)),
                                           static_cast<UINT>(select.Int(2)), static_cast<DWORD>(select.Int(3))});
    }
    return boxes;
}

}  // namespace platform
