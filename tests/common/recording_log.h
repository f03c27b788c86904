#pragma once

// A log back end for tests: keeps every entry so tests can assert the log
// lines that the system writes. Install() publishes it in this module's
// holder for the life of the object.
#include <string>
#include <vector>

#include "platform/base/mutex.h"
#include "support/logging/log_interface.h"

namespace j82test {

struct LogEntry {
    LogEntryClass level;
    DWORD processId;
    DWORD threadId;
    std::u16string timestamp;
    std::u16string category;
    std::u16string text;
};

class RecordingLog : public CLogInterface {
public:
    void EmitEntry(LogEntryClass level, DWORD processId, DWORD threadId, std::u16string timestamp,
                   std::u16string category, std::u16string text) override;

    std::vector<LogEntry> Entries() const;
    // Texts sent under one category.
    std::vector<std::u16string> Texts(const std::u16string& category) const;
    bool Contains(const std::u16string& text) const;
    void Clear();

    // Sets a category's level word (as the diagnostics server would).
    static void SetLevel(const std::u16string& category, DWORD level);

    bool throwOnEmit = false;

private:
    // Guards the entries; held only to add or copy them.
    mutable platform::Mutex m_lock;
    std::vector<LogEntry> m_entries J82_GUARDED_BY(m_lock);
};

// Publishes a recording back end in this module's holder and takes it back
// (without deleting it twice) when it goes.
class InstalledRecordingLog {
public:
    InstalledRecordingLog();
    ~InstalledRecordingLog();
    RecordingLog& operator*() { return *m_log; }
    RecordingLog* operator->() { return m_log; }

    InstalledRecordingLog(const InstalledRecordingLog&) = delete;
    InstalledRecordingLog& operator=(const InstalledRecordingLog&) = delete;

private:
    RecordingLog* m_log;
    CLogInterface* m_previous;
};

}  // namespace j82test
