/*
 * Keeps a process-wide, ordered record of pipe traffic behind one mutex. Appending numbers each
 * new entry and drops the oldest ones beyond the limit, while readers receive copies and so can
 * walk them without holding the lock.
 */
#include "sim/engine/command_log.h"
#include "platform/base/mutex.h"

namespace sim {

const char* LogPhaseName(LogPhase phase)
{
    switch (phase) {
    case LogPhase::Command: return "command";
    case LogPhase::DataOut: return "data-out";
    case LogPhase::DataIn: return "data-in";
    case LogPhase::Status: return "status";
    case LogPhase::Sense: return "sense";
    case LogPhase::StaleIn: return "stale-in";
    case LogPhase::EndlessIn: return "endless-in";
    case LogPhase::PipeReset: return "pipe-reset";
    case LogPhase::PipeCancel: return "pipe-cancel";
    case LogPhase::RequestCancelled: return "request-cancelled";
    case LogPhase::Event: return "event";
    case LogPhase::Unplug: return "unplug";
    case LogPhase::Replug: return "replug";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

CommandLog& CommandLog::Instance()
{
    static CommandLog log;
    return log;
}

std::uint64_t CommandLog::Append(LogEntry entry)
{
    // Cuts the stored bytes only; the entry's length still tells how many were moved.
    if (entry.bytes.size() > kLoggedBytesLimit) entry.bytes.resize(kLoggedBytesLimit);
    platform::MutexLock lock(m_mutex);
    if (entry.phase == LogPhase::EndlessIn && !m_entries.empty()) {
        LogEntry& last = m_entries.back();
        // Only the newest entry can absorb a read, so anything logged in between starts a new one.
        // Three 512-byte reads in a row leave one entry with repeat 3 and length 1536, under the
        // first read's sequence number.
        if (last.phase == LogPhase::EndlessIn && last.device == entry.device && last.connection == entry.connection) {
            ++last.repeat;
            last.length += entry.length;
            return last.sequence;
        }
    }
    entry.sequence = m_nextSequence++;
    m_entries.push_back(std::move(entry));
    // Trimming removes from the front while the size exceeds a non-zero limit, so the entry just
    // added stays.
    const std::uint64_t sequence = m_entries.back().sequence;
    while (m_limit != 0 && m_entries.size() > m_limit) m_entries.pop_front();
    return sequence;
}

std::vector<LogEntry> CommandLog::Entries() const
{
    platform::MutexLock lock(m_mutex);
    return std::vector<LogEntry>(m_entries.begin(), m_entries.end());
}

std::vector<LogEntry> CommandLog::EntriesOf(const std::string& device) const
{
    platform::MutexLock lock(m_mutex);
    std::vector<LogEntry> out;
    for (const LogEntry& e : m_entries) {
        if (e.device == device) out.push_back(e);
    }
    return out;
}

void CommandLog::Clear()
{
    platform::MutexLock lock(m_mutex);
    m_entries.clear();
}

// Trims at once: with ten entries, a limit of 4 leaves the last four.
void CommandLog::SetLimit(std::size_t maxEntries)
{
    platform::MutexLock lock(m_mutex);
    m_limit = maxEntries;
    while (m_limit != 0 && m_entries.size() > m_limit) m_entries.pop_front();
}

}  // namespace sim
