#pragma once

// One timeline of everything that crossed the pipes of every simulated device
// of the process, in the order the engines saw it: commands received, data
// taken and delivered, status delivered, sense raised, pipe resets and
// cancels, cancelled requests, events, unplug and replug.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/base/win_types.h"
#include "sim/engine/pipe_types.h"

namespace sim {

enum class LogPhase : std::uint8_t {
    Command,           // a command block the engine received (10 or 12 bytes)
    DataOut,           // data-out bytes the engine took
    DataIn,            // data-in bytes delivered to a bulk-in read
    Status,            // status bytes delivered to a bulk-in read
    Sense,             // a CHECK CONDITION raised: bytes = the sense in the classic 32-byte form
    StaleIn,           // stale bytes (queued before a command) delivered to a bulk-in read
    EndlessIn,         // filler of the endless-data fault; consecutive reads merge (repeat)
    PipeReset,         // pipe = the pipe number
    PipeCancel,        // pipe = the pipe number
    RequestCancelled,  // a pending request completed with 995; pipe = its channel
    Event,             // a device event delivered to an event wait
    Unplug,
    Replug,
};

const char* LogPhaseName(LogPhase phase);

struct LogEntry {
    std::uint64_t sequence = 0;
    std::string device;
    ConnectionId connection = 0;
    LogPhase phase = LogPhase::Command;
    std::uint8_t opcode = 0;          // the command the entry belongs to (Command to Sense)
    std::uint32_t pipe = 0;           // kReadPipe, kWritePipe, kControlChannel, kEventChannel
    DWORD error = 0;                  // the error the operation completed with; 997 = held pending by a fault
    std::uint64_t length = 0;         // bytes moved (also beyond what `bytes` keeps)
    std::uint32_t repeat = 1;         // merged EndlessIn reads
    std::vector<std::uint8_t> bytes;  // the first kLoggedBytesLimit of them
};

class CommandLog {
public:
    // Enough for every block, sense and identity reply; image data is cut.
    static constexpr std::size_t kLoggedBytesLimit = 4096;

    static CommandLog& Instance();

    // Appends the entry with the next sequence number and returns that number.
    std::uint64_t Append(LogEntry entry);
    std::vector<LogEntry> Entries() const;
    std::vector<LogEntry> EntriesOf(const std::string& device) const;
    // Empties the log; sequence numbers go on.
    void Clear();
    // Keeps only the newest maxEntries entries from now on (0: all, the
    // default); a long-running server sets a limit.
    void SetLimit(std::size_t maxEntries);

private:
    CommandLog() = default;

    // Guards the entries, the limit and the next sequence number; held only to copy entries in or out.
    mutable platform::Mutex m_mutex;
    std::deque<LogEntry> m_entries J82_GUARDED_BY(m_mutex);
    std::size_t m_limit J82_GUARDED_BY(m_mutex) = 0;
    std::uint64_t m_nextSequence J82_GUARDED_BY(m_mutex) = 1;
};

}  // namespace sim
