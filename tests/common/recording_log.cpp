/*
 * Appends each emitted entry to a list that tests read back as copies or search by exact text. One
 * lock covers the list, since the code under test may log from several threads.
 * InstalledRecordingLog swaps such a log into the holder and swaps the previous one back at its
 * end.
 */
#include "tests/common/recording_log.h"
#include "platform/base/mutex.h"

#include <stdexcept>

namespace j82test {

void RecordingLog::EmitEntry(LogEntryClass level, DWORD processId, DWORD threadId, std::u16string timestamp,
                             std::u16string category, std::u16string text)
{
    // Throws before the append, so a failed emit leaves no entry behind.
    if (throwOnEmit) throw std::runtime_error("emit failed");
    platform::MutexLock guard(m_lock);
    m_entries.push_back({level, processId, threadId, std::move(timestamp), std::move(category), std::move(text)});
}

std::vector<LogEntry> RecordingLog::Entries() const
{
    platform::MutexLock guard(m_lock);
    return m_entries;
}

std::vector<std::u16string> RecordingLog::Texts(const std::u16string& category) const
{
    platform::MutexLock guard(m_lock);
    std::vector<std::u16string> out;
    for (const auto& e : m_entries) {
        if (e.category == category) out.push_back(e.text);
    }
    return out;
}

bool RecordingLog::Contains(const std::u16string& text) const
{
    platform::MutexLock guard(m_lock);
    for (const auto& e : m_entries) {
        if (e.text == text) return true;
    }
    return false;
}

void RecordingLog::Clear()
{
    platform::MutexLock guard(m_lock);
    m_entries.clear();
}

void RecordingLog::SetLevel(const std::u16string& category, DWORD level)
{
    // The level belongs to the category, not to a log object, so Clear() does not reset it.
    CLogInterface::LookupCategoryLevel(category)->store(level);
}

InstalledRecordingLog::InstalledRecordingLog()
    : m_log(new RecordingLog()), m_previous(GetLogObjectHolder()->Exchange(m_log))
{
}

InstalledRecordingLog::~InstalledRecordingLog()
{
    // The holder hands back the log published by the constructor, provided that nested
    // installations end in reverse order.
    CLogInterface* mine = GetLogObjectHolder()->Exchange(m_previous);
    delete mine;
}

}  // namespace j82test
