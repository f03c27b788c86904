#pragma once

// One simulated scanner engine as the USB still-image driver sees it: a
// bulk-out pipe, a bulk-in pipe, the vendor (control) request, the
// device-event wait, pipe reset and pipe cancel.
//
// Transport. A second-generation command is vendor request 4 (request type
// 0x40, host to device, value 0, index 0, length 12) carrying the 12-byte
// command block; any other control request is stalled (31). A classic
// command is a 10-byte write on the bulk-out pipe while the engine waits for
// a command (a write of another length then is stalled). Data-out follows on
// bulk-out, data-in and then the status on bulk-in: 3 bytes in the second
// generation (0, 0, then 0 GOOD or 2 CHECK CONDITION), 1 byte in the classic
// one. A CHECK CONDITION leaves its sense pending until a REQUEST SENSE reads
// it. A command whose data-out phase ends short ends in CHECK CONDITION
// (illegal request, parameter list length); an unknown opcode in CHECK
// CONDITION (illegal request, invalid operation code) without a data phase.
//
// Bulk-in. What the engine sends waits in a queue of transfers (stale bytes,
// a command's data, its status). A read takes at most its length from the
// transfer at the head and never reaches into the next one; the rest of a
// transfer stays for the next read. A read finding the queue empty stays
// pending until something is queued, or until it is cancelled. A read command
// that fails sends its partial data as its data transfer before the CHECK
// CONDITION status; with no byte left that data transfer is empty: the read
// completes at once, successfully, with 0 bytes, and the status follows as
// its own transfer.
//
// Pipes. A pipe reset never drops stale bulk-in bytes (they stay until
// read). A reset of the bulk-in pipe ends the commands whose transfers are
// still queued: their data and status are dropped, as the host gave up
// their transaction (after a failed data phase it reads no status). A reset
// of the bulk-out pipe abandons a command waiting for its data. A pipe cancel completes every pending request of that pipe, of
// every connection, with 995. A new command block abandons a command still
// waiting for its data. Unplugging completes every pending request with 1167,
// drops the engine's state and refuses every request of connections opened
// before; a replugged device takes new connections.
//
// Threads. The server's thread calls the pipe operations, test threads the
// controls; one lock guards the device. Completions go to the sink, called
// under that lock (it must not call back into the device). Command handlers
// run under it too.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/mutex.h"
#include "sim/engine/command_log.h"
#include "sim/engine/command_table.h"
#include "sim/engine/engine_state.h"
#include "sim/engine/faults.h"
#include "sim/engine/model_profile.h"
#include "sim/engine/pipe_types.h"

namespace sim {

class SimulatedDevice {
public:
    using CompletionSink = std::function<void(PipeCompletion&&)>;

    explicit SimulatedDevice(std::string name, ModelProfile profile = J82Profile(),
                             CommandTable commands = DefaultCommandTable());
    SimulatedDevice(const SimulatedDevice&) = delete;
    SimulatedDevice& operator=(const SimulatedDevice&) = delete;

    const std::string& Name() const { return m_name; }
    const ModelProfile& Profile() const { return m_profile; }

    // The server's side: every request is completed exactly once through the
    // sink, at once or later.
    void SetCompletionSink(CompletionSink sink);
    // 0 and a new connection, or 1167 while unplugged.
    DWORD Connect(ConnectionId& connection);
    // Forgets the connection and its pending requests (without completions).
    void Disconnect(ConnectionId connection);
    void BulkOut(ConnectionId connection, RequestId request, std::span<const std::uint8_t> data);
    void BulkIn(ConnectionId connection, RequestId request, std::uint32_t length);
    void VendorRequest(ConnectionId connection, RequestId request, const UsbRequestSetup& setup,
                       std::span<const std::uint8_t> data);
    void EventWait(ConnectionId connection, RequestId request);
    void ResetPipe(ConnectionId connection, RequestId request, std::uint32_t pipe);
    void CancelPipe(ConnectionId connection, RequestId request, std::uint32_t pipe);
    // Completes the target (995) when it is still pending, then the request
    // itself (0, or 1168 when the target was not pending).
    void CancelRequest(ConnectionId connection, RequestId request, RequestId target);

    // The test's side.
    void InjectFault(const PhaseFault& fault);
    void InjectCheckCondition(const CheckConditionFault& fault);
    // Disarms every fault, endless data included.
    void ClearFaults();
    // Bytes waiting on bulk-in ahead of whatever the next command sends.
    void QueueStaleData(std::vector<std::uint8_t> bytes);
    // Bulk-in never runs dry: a read that finds nothing queued gets its whole
    // length of filler bytes (kEndlessFiller).
    void SetEndlessData(bool on);
    void SetPendingSense(const SenseData& sense);
    void SetUnitCondition(std::optional<SenseData> condition);
    SenseState Sense() const;
    // A copy of what the engine remembers, and a change of it under the
    // device's lock (the change must not call back into the device).
    EngineState State() const;
    void ChangeState(const std::function<void(EngineState&)>& change);
    // The scan's set-up as the commands left it (scan_setup_state.h), and a
    // change of it under the device's lock (the feeder's media status, the
    // lamp, the background raster, the duplex transfer mode...).
    ScanSetupState ScanSetup() const;
    void UpdateScanSetup(const std::function<void(ScanSetupState&)>& change);
    // Delivered to the oldest pending event wait, else queued for the next one.
    void RaiseEvent(const DeviceEvent& event);
    // The next `times` event waits fail at once with `error` (5, 1167, ...).
    void FailEventWaits(DWORD error, std::uint32_t times);
    // Event waits the device has been asked for since it was made.
    std::uint64_t EventWaitsIssued() const;
    void Unplug();
    void Replug();
    // Completes every request held by a Delayed fault or a sheet held at the
    // feed (and then the cancels aimed at them); returns how many were
    // released.
    std::size_t ReleaseDelayed();
    // Requests held until ReleaseDelayed.
    std::size_t DelayedRequestCount() const;
    // Waits (scaled clock) until a request cancel aimed at a delayed request
    // has arrived.
    bool WaitForCancelOfDelayed(DWORD timeoutMs) const;
    // Requests the engine holds: bulk-in reads waiting for data, requests held
    // by a never-completing or delayed fault, event waits.
    std::size_t PendingRequestCount() const;
    // Waits (scaled clock) until at least `count` requests are pending.
    bool WaitForPendingRequests(std::size_t count, DWORD timeoutMs) const;

    static constexpr std::uint8_t kEndlessFiller = 0xA5;

private:
    struct BulkInTransfer {
        enum class Kind : std::uint8_t { Stale, Data, Status } kind = Kind::Stale;
        std::vector<std::uint8_t> bytes;
        std::size_t offset = 0;
        std::uint64_t command = 0;  // 0 for stale bytes
        std::uint8_t opcode = 0;
        // Data whose first read waits for ReleaseDelayed (a sheet held at
        // the feed); the command goes on after it.
        bool held = false;
        std::size_t Remaining() const { return bytes.size() - offset; }
    };
    struct PendingRead {
        ConnectionId connection;
        RequestId request;
        std::uint32_t length;
    };
    struct HeldRequest {
        ConnectionId connection;
        RequestId request;
        std::uint32_t channel;
        // A delayed read: the bytes it completes with at the release, their
        // log entry, and a request cancel that waits for the release.
        bool delayed = false;
        LogEntry delivery;
        std::vector<std::uint8_t> bytes;
        std::optional<RequestId> cancel;
    };
    struct EventWaiter {
        ConnectionId connection;
        RequestId request;
    };
    struct DataOutWait {
        std::uint64_t command = 0;
        CommandBlock block;
        std::uint32_t expected = 0;
        std::vector<std::uint8_t> received;
        DataOutHandler handler;
    };

    // All below run under m_mutex.
    bool Live(ConnectionId connection) const J82_REQUIRES(m_mutex);
    void Complete(ConnectionId connection, RequestId request, DWORD error, std::uint32_t transferred = 0,
                  std::vector<std::uint8_t> data = {}) J82_REQUIRES(m_mutex);
    void Log(LogEntry entry) J82_REQUIRES(m_mutex);
    void Hold(ConnectionId connection, RequestId request, std::uint32_t channel) J82_REQUIRES(m_mutex);
    // Holds the read with `count` bytes of the transfer until the release;
    // the command is given up (a Delayed fault), or goes on when
    // `keepCommand` (a sheet held at the feed).
    void HoldDelayed(const PendingRead& read, BulkInTransfer& transfer, LogPhase phase, std::size_t count,
                     bool keepCommand) J82_REQUIRES(m_mutex);
    void Abandon(std::uint64_t command) J82_REQUIRES(m_mutex);
    void ServeReads() J82_REQUIRES(m_mutex);
    void Deliver(const PendingRead& read, BulkInTransfer& transfer, std::size_t count, bool dropRest)
        J82_REQUIRES(m_mutex);
    void ClassicCommand(ConnectionId connection, RequestId request, std::span<const std::uint8_t> data)
        J82_REQUIRES(m_mutex);
    void DataOutPhase(ConnectionId connection, RequestId request, std::span<const std::uint8_t> data)
        J82_REQUIRES(m_mutex);
    void RunCommand(ConnectionId connection, const CommandBlock& block) J82_REQUIRES(m_mutex);
    void FinishDataOut() J82_REQUIRES(m_mutex);
    void QueueStatus(std::uint64_t command, const CommandBlock& block, const CommandStatus& status)
        J82_REQUIRES(m_mutex);
    void ResetEngine() J82_REQUIRES(m_mutex);

    const std::string m_name;
    const ModelProfile m_profile;
    const CommandTable m_commands;

    // Guards the device's whole state: the engine, its transfers, the requests held and the events. Completions are
    // handed to the sink with it held (the sink only queues them for the server thread, which takes its own outbox
    // lock after this one, never the other way round).
    mutable platform::Mutex m_mutex;
    mutable platform::ConditionVariable m_pendingChanged;
    CompletionSink m_sink J82_GUARDED_BY(m_mutex);
    bool m_present J82_GUARDED_BY(m_mutex) = true;
    std::uint64_t m_plugGeneration J82_GUARDED_BY(m_mutex) = 1;
    std::map<ConnectionId, std::uint64_t> m_connections J82_GUARDED_BY(m_mutex);  // plug generation at connect

    EngineState m_state J82_GUARDED_BY(m_mutex);
    FaultPlan m_faults J82_GUARDED_BY(m_mutex);
    bool m_endless J82_GUARDED_BY(m_mutex) = false;
    std::uint64_t m_lastCommand J82_GUARDED_BY(m_mutex) = 0;
    std::deque<BulkInTransfer> m_bulkIn J82_GUARDED_BY(m_mutex);
    std::optional<DataOutWait> m_dataOut J82_GUARDED_BY(m_mutex);
    std::deque<PendingRead> m_reads J82_GUARDED_BY(m_mutex);
    std::vector<HeldRequest> m_held J82_GUARDED_BY(m_mutex);
    std::deque<EventWaiter> m_eventWaits J82_GUARDED_BY(m_mutex);
    std::deque<DeviceEvent> m_events J82_GUARDED_BY(m_mutex);
    DWORD m_eventWaitError J82_GUARDED_BY(m_mutex) = 0;
    std::uint32_t m_eventWaitFailures J82_GUARDED_BY(m_mutex) = 0;
    std::uint64_t m_eventWaitsIssued J82_GUARDED_BY(m_mutex) = 0;
};

}  // namespace sim
