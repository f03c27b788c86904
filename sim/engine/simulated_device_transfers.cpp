// The transfers of a simulated device and its command engine: commands from
// the vendor request or the bulk-out pipe, data-out, the bulk-in queue with
// data and status, and where the phase faults strike.
#include <algorithm>

#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "sim/engine/simulated_device.h"

namespace sim {

namespace {

// Moves bytes between the host's requests and the engine's commands. VendorRequest and BulkOut
// bring in command blocks, RunCommand executes them, and their data and status are appended to
// m_bulkIn. ServeReads matches that queue with the reads in m_reads, oldest first, so it has to
// run after either of them may have grown. A command that expects data parks in m_dataOut, which
// turns the next bulk-out writes into its data until FinishDataOut queues the status. Faults are
// looked up by phase and opcode just before the step they replace.
constexpr std::uint8_t kStatusGood = 0;
constexpr std::uint8_t kStatusCheckCondition = 2;

// The bytes a log entry keeps: only the first CommandLog::kLoggedBytesLimit.
std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> bytes)
{
    const std::span<const std::uint8_t> kept = bytes.first(std::min(bytes.size(), CommandLog::kLoggedBytesLimit));
    return {kept.begin(), kept.end()};
}

// A longer input is cut to the size of the block's array, and length records how many bytes were
// really copied.
CommandBlock BlockOf(CommandGeneration generation, std::span<const std::uint8_t> bytes)
{
    CommandBlock block;
    block.generation = generation;
    block.length = std::min(bytes.size(), block.bytes.size());
    std::copy_n(bytes.begin(), block.length, block.bytes.begin());
    return block;
}

// Every field has to match. VendorRequest relies on the length test: together with its own size
// check it proves that the data holds a whole block before the opcode is read.
bool IsEngineCommandRequest(const UsbRequestSetup& setup)
{
    return setup.requestType == kVendorHostToDevice && setup.request == kEngineCommandRequest && !setup.directionIn &&
           setup.value == 0 && setup.index == 0 && setup.length == kSecondGenerationBlockSize;
}

}  // namespace

// The read is always queued first, even when data is waiting, so it cannot overtake an older read
// of any connection. ServeReads may complete it before this returns.
void SimulatedDevice::BulkIn(ConnectionId connection, RequestId request, std::uint32_t length)
{
    platform::MutexLock lock(m_mutex);
    if (!Live(connection)) return Complete(connection, request, ERROR_DEVICE_NOT_CONNECTED);
    m_reads.push_back(PendingRead{connection, request, length});
    ServeReads();
    m_pendingChanged.notify_all();
}

void SimulatedDevice::BulkOut(ConnectionId connection, RequestId request, std::span<const std::uint8_t> data)
{
    platform::MutexLock lock(m_mutex);
    if (!Live(connection)) return Complete(connection, request, ERROR_DEVICE_NOT_CONNECTED);
    // What a write means depends on the engine alone: while a command waits for data, any write is
    // its data, whatever the length and whichever connection sends it.
    if (m_dataOut) DataOutPhase(connection, request, data);
    else ClassicCommand(connection, request, data);
    ServeReads();
    m_pendingChanged.notify_all();
}

void SimulatedDevice::VendorRequest(ConnectionId connection, RequestId request, const UsbRequestSetup& setup,
                                    std::span<const std::uint8_t> data)
{
    platform::MutexLock lock(m_mutex);
    if (!Live(connection)) return Complete(connection, request, ERROR_DEVICE_NOT_CONNECTED);
    if (!setup.directionIn && data.size() != setup.length) {
        return Complete(connection, request, ERROR_INVALID_PARAMETER);
    }
    if (!IsEngineCommandRequest(setup)) {
        // The engine knows no other control request: it stalls the request.
        Log(LogEntry{.connection = connection,
                     .phase = LogPhase::Command,
                     .pipe = kControlChannel,
                     .error = ERROR_GEN_FAILURE,
                     .length = static_cast<std::uint32_t>(data.size()),
                     .bytes = Copy(data)});
        return Complete(connection, request, ERROR_GEN_FAILURE);
    }
    // The first byte exists: the size equals setup.length, and IsEngineCommandRequest has fixed
    // that length to a whole block.
    const std::uint8_t opcode = data[0];
    // A fault taken here ends the request before RunCommand, so the engine never sees the command
    // and no data or status is queued for it.
    if (const auto fault = m_faults.Take(Phase::Command, opcode)) {
        LogEntry entry{.connection = connection, .phase = LogPhase::Command, .opcode = opcode, .pipe = kControlChannel};
        switch (fault->kind) {
        case FaultKind::Error:
            entry.error = fault->error;
            Log(std::move(entry));
            return Complete(connection, request, fault->error);
        case FaultKind::NeverComplete:
        case FaultKind::Delayed:
            entry.error = ERROR_IO_PENDING;
            Log(std::move(entry));
            Hold(connection, request, kControlChannel);
            // This path returns without reaching the signal at the end, so it has to wake
            // WaitForPendingRequests itself.
            m_pendingChanged.notify_all();
            return;
        // The host is told that fewer bytes went out, yet with success. For a fault of 5 bytes the
        // request completes with 5 and the command is not run.
        case FaultKind::ShortTransfer: {
            const std::uint32_t n = std::min(fault->bytes, kSecondGenerationBlockSize);
            entry.length = n;
            entry.bytes = Copy(data.first(n));
            Log(std::move(entry));
            return Complete(connection, request, ERROR_SUCCESS, n);
        }
        }
    }
    // The command's completion goes to the sink before the command runs, so it comes ahead of any
    // read that the command's data or status completes.
    Complete(connection, request, ERROR_SUCCESS, kSecondGenerationBlockSize);
    RunCommand(connection, BlockOf(CommandGeneration::Second, data));
    ServeReads();
    m_pendingChanged.notify_all();
}

// Reached only while no command waits for data. The entry built here is for faults and stalls; a
// command that runs is logged by RunCommand instead.
void SimulatedDevice::ClassicCommand(ConnectionId connection, RequestId request, std::span<const std::uint8_t> data)
{
    // An empty write has no opcode and is looked up as 0. The fault lookup comes before the length
    // check, so a fault also applies to a write that would otherwise be stalled.
    const std::uint8_t opcode = data.empty() ? 0 : data[0];
    LogEntry entry{.connection = connection, .phase = LogPhase::Command, .opcode = opcode, .pipe = kWritePipe};
    if (const auto fault = m_faults.Take(Phase::Command, opcode)) {
        switch (fault->kind) {
        case FaultKind::Error:
            entry.error = fault->error;
            Log(std::move(entry));
            return Complete(connection, request, fault->error);
        case FaultKind::NeverComplete:
        case FaultKind::Delayed:
            entry.error = ERROR_IO_PENDING;
            Log(std::move(entry));
            return Hold(connection, request, kWritePipe);
        case FaultKind::ShortTransfer: {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(fault->bytes, data.size()));
            entry.length = n;
            entry.bytes = Copy(data.first(n));
            Log(std::move(entry));
            return Complete(connection, request, ERROR_SUCCESS, n);
        }
        }
    }
    if (data.size() != kClassicBlockSize) {
        // Not a command block: the engine stalls the write.
        entry.error = ERROR_GEN_FAILURE;
        entry.length = static_cast<std::uint32_t>(data.size());
        entry.bytes = Copy(data);
        Log(std::move(entry));
        return Complete(connection, request, ERROR_GEN_FAILURE);
    }
    Complete(connection, request, ERROR_SUCCESS, kClassicBlockSize);
    RunCommand(connection, BlockOf(CommandGeneration::Classic, data));
}

// Requires m_dataOut to be set. Data may arrive in several writes, and the status is queued once
// the expected length is reached or a fault ends the phase early.
void SimulatedDevice::DataOutPhase(ConnectionId connection, RequestId request, std::span<const std::uint8_t> data)
{
    // A reference into m_dataOut: after Abandon or FinishDataOut it refers to nothing and must not
    // be used.
    DataOutWait& wait = *m_dataOut;
    const std::uint8_t opcode = wait.block.Opcode();
    LogEntry entry{.connection = connection, .phase = LogPhase::DataOut, .opcode = opcode, .pipe = kWritePipe};
    const std::size_t missing = wait.expected - wait.received.size();
    // Bytes beyond the expected length are not taken. With 100 expected and 64 received, a write
    // of 50 has 36 missing, so 36 are kept and the write completes with 36.
    std::size_t taken = std::min(data.size(), missing);
    bool endsShort = false;
    if (const auto fault = m_faults.Take(Phase::DataOut, opcode)) {
        switch (fault->kind) {
        case FaultKind::Error:
            entry.error = fault->error;
            Log(std::move(entry));
            // With the command abandoned no status follows, and the next bulk-out write is treated
            // as a command again.
            Abandon(wait.command);
            return Complete(connection, request, fault->error);
        case FaultKind::NeverComplete:
        case FaultKind::Delayed:
            entry.error = ERROR_IO_PENDING;
            Log(std::move(entry));
            Abandon(wait.command);
            return Hold(connection, request, kWritePipe);
        case FaultKind::ShortTransfer:
            // The phase ends after this write even if bytes are missing. FinishDataOut compares
            // the counts, so a fault that still lets all the missing bytes through ends like a
            // normal phase.
            taken = std::min<std::size_t>(taken, fault->bytes);
            endsShort = true;
            break;
        }
    }
    const std::span<const std::uint8_t> part = data.first(taken);
    wait.received.insert(wait.received.end(), part.begin(), part.end());
    entry.length = static_cast<std::uint32_t>(taken);
    entry.bytes = Copy(part);
    Log(std::move(entry));
    Complete(connection, request, ERROR_SUCCESS, static_cast<std::uint32_t>(taken));
    // The write is completed before the status is queued. A write that leaves bytes missing keeps
    // the command waiting for the next one.
    if (endsShort || wait.received.size() == wait.expected) FinishDataOut();
}

void SimulatedDevice::RunCommand(ConnectionId connection, const CommandBlock& block)
{
    // Only a vendor request can get here with data outstanding, because a bulk-out write would
    // have gone to DataOutPhase.
    if (m_dataOut) Abandon(m_dataOut->command);
    // Numbers start at 1 and are not reset by an unplug, so 0 stays free to mark stale transfers
    // and Abandon cannot hit a later command by mistake.
    const std::uint64_t command = ++m_lastCommand;
    const std::uint8_t opcode = block.Opcode();
    Log(LogEntry{.connection = connection,
                 .phase = LogPhase::Command,
                 .opcode = opcode,
                 .pipe = block.generation == CommandGeneration::Second ? kControlChannel : kWritePipe,
                 .length = static_cast<std::uint32_t>(block.length),
                 .bytes = Copy(block.Bytes())});

    CommandContext context{m_profile, m_state, block};
    const CommandHandler* handler = m_commands.Find(block.generation, opcode);
    CommandResult result = handler != nullptr ? (*handler)(context) : CommandResult::Check(InvalidOpcodeSense());

    // The handler has already run, so whatever it changed in the engine's state stays. The fault
    // only rewrites the outcome.
    if (const auto fault = m_faults.TakeCheckCondition(opcode)) {
        if (result.phase == CommandResult::DataPhase::In) {
            // The data is cut, never extended: 1000 bytes with partialBytes 300 leave 300, and 0
            // leaves an empty data transfer that still takes one read before the status.
            result.dataIn.resize(std::min<std::size_t>(result.dataIn.size(), fault->partialBytes));
        }
        if (result.phase == CommandResult::DataPhase::Out) {
            // The handler is stored in m_dataOut and runs at a later write, when the fault is
            // gone, so it carries its own copy of the sense.
            const SenseData sense = fault->sense;
            result.onDataOut = [sense](CommandContext&, std::span<const std::uint8_t>) -> CommandStatus {
                return sense;
            };
        }
        // Used by the branches without data-out. With data-out the status comes from the replaced
        // handler, and a short phase still reports the parameter list length instead.
        result.status = fault->sense;
    }

    switch (result.phase) {
    case CommandResult::DataPhase::None: QueueStatus(command, block, result.status); break;
    case CommandResult::DataPhase::In: {
        BulkInTransfer data;
        data.kind = BulkInTransfer::Kind::Data;
        data.bytes = std::move(result.dataIn);
        data.command = command;
        data.opcode = opcode;
        data.held = result.holdDataIn;
        // Data goes into the queue before the status, as the host reads them in that order. Queued
        // as two transfers, a long read of the data cannot swallow the status.
        m_bulkIn.push_back(std::move(data));
        QueueStatus(command, block, result.status);
        break;
    }
    case CommandResult::DataPhase::Out:
        m_dataOut = DataOutWait{command, block, result.dataOutLength, {}, std::move(result.onDataOut)};
        // With nothing to receive the command ends now. Otherwise the next write would be taken as
        // its data.
        if (result.dataOutLength == 0) FinishDataOut();
        break;
    }
}

// Requires m_dataOut to be set. The wait is moved out and cleared before the handler runs, so the
// engine already accepts a new command by the time the status is queued. The handler runs only
// when all expected bytes have arrived.
void SimulatedDevice::FinishDataOut()
{
    DataOutWait wait = std::move(*m_dataOut);
    m_dataOut.reset();
    CommandStatus status;
    if (wait.received.size() < wait.expected) {
        status = InvalidParameterListLengthSense();
    } else if (wait.handler) {
        CommandContext context{m_profile, m_state, wait.block};
        status = wait.handler(context, wait.received);
    }
    QueueStatus(wait.command, wait.block, status);
}

void SimulatedDevice::QueueStatus(std::uint64_t command, const CommandBlock& block, const CommandStatus& status)
{
    // Only a failure stores sense; a GOOD status leaves sense from an earlier command as it was.
    if (status) {
        m_state.sense.pending = *status;
        Log(LogEntry{.phase = LogPhase::Sense,
                     .opcode = block.Opcode(),
                     .length = kClassicSenseSize,
                     .bytes = EncodeClassicSense(*status, kClassicSenseSize)});
    }
    const std::uint8_t code = status ? kStatusCheckCondition : kStatusGood;
    BulkInTransfer transfer;
    transfer.kind = BulkInTransfer::Kind::Status;
    transfer.bytes = block.generation == CommandGeneration::Second ? std::vector<std::uint8_t>{0, 0, code}
                                                                   : std::vector<std::uint8_t>{code};
    transfer.command = command;
    transfer.opcode = block.Opcode();
    m_bulkIn.push_back(std::move(transfer));
}

// Forgets a command without telling the host: its queued transfers go and its data-out wait ends,
// but no request is completed. The test for 0 protects stale transfers. References to a removed
// transfer or to the wait are invalid afterwards.
void SimulatedDevice::Abandon(std::uint64_t command)
{
    std::erase_if(m_bulkIn, [&](const BulkInTransfer& t) { return t.command == command && command != 0; });
    if (m_dataOut && m_dataOut->command == command) m_dataOut.reset();
}

// The transfer has to be the head of m_bulkIn, since finishing it pops the head. Two reads of 2
// bytes on a 3-byte status get 2 and then 1, and only the second removes it. An empty transfer
// counts as whole, so it is removed by a read completed with 0 bytes.
void SimulatedDevice::Deliver(const PendingRead& read, BulkInTransfer& transfer, std::size_t count, bool dropRest)
{
    // A read that takes the whole transfer takes its bytes as they are.
    const bool whole = transfer.offset == 0 && count == transfer.bytes.size();
    const auto begin = transfer.bytes.begin() + static_cast<std::ptrdiff_t>(transfer.offset);
    std::vector<std::uint8_t> bytes =
        whole ? std::move(transfer.bytes)
              : std::vector<std::uint8_t>(begin, begin + static_cast<std::ptrdiff_t>(count));
    transfer.offset += count;
    LogPhase phase = LogPhase::StaleIn;
    if (transfer.kind == BulkInTransfer::Kind::Data) phase = LogPhase::DataIn;
    if (transfer.kind == BulkInTransfer::Kind::Status) phase = LogPhase::Status;
    Log(LogEntry{.connection = read.connection,
                 .phase = phase,
                 .opcode = transfer.opcode,
                 .pipe = kReadPipe,
                 .length = count,
                 .bytes = Copy(bytes)});
    // The test for whole has to come before Remaining: the bytes have been moved out by then, and
    // size minus offset would no longer mean anything.
    if (dropRest || whole || transfer.Remaining() == 0) m_bulkIn.pop_front();
    Complete(read.connection, read.request, ERROR_SUCCESS, static_cast<std::uint32_t>(count), std::move(bytes));
}

// Copies the bytes into the held request before the queue is changed, because both branches below
// can destroy the transfer. The request then no longer depends on m_bulkIn and survives a pipe
// reset.
void SimulatedDevice::HoldDelayed(const PendingRead& read, BulkInTransfer& transfer, LogPhase phase, std::size_t count,
                                  bool keepCommand)
{
    const auto begin = transfer.bytes.begin() + static_cast<std::ptrdiff_t>(transfer.offset);
    HeldRequest held{read.connection, read.request, kReadPipe};
    held.delayed = true;
    held.bytes.assign(begin, begin + static_cast<std::ptrdiff_t>(count));
    held.delivery = LogEntry{.connection = read.connection,
                             .phase = phase,
                             .opcode = transfer.opcode,
                             .pipe = kReadPipe,
                             .length = count,
                             .bytes = Copy(held.bytes)};
    Log(LogEntry{.connection = read.connection,
                 .phase = phase,
                 .opcode = transfer.opcode,
                 .pipe = kReadPipe,
                 .error = ERROR_IO_PENDING});
    if (keepCommand) {
        // The held part counts as read, so later reads go on behind it. For 1000 bytes with 400
        // held, the next read starts at byte 400 and may complete before the held one.
        transfer.offset += count;
        if (transfer.Remaining() == 0) m_bulkIn.pop_front();
    } else {
        // The rest of the data and the status go with the command, so after the release the host
        // finds nothing more from it.
        Abandon(transfer.command);
    }
    m_held.push_back(std::move(held));
}

// Gives the head transfer to the oldest read until the reads or the data run out. Each round
// removes one read, so the loop ends even with endless data. One read takes from one transfer
// only: a read of 512 at a 3-byte status gets 3 bytes.
void SimulatedDevice::ServeReads()
{
    while (!m_reads.empty()) {
        // A copy, since the read leaves the queue before it is answered.
        const PendingRead read = m_reads.front();
        if (m_bulkIn.empty()) {
            if (!m_endless) return;
            m_reads.pop_front();
            Log(LogEntry{
                .connection = read.connection, .phase = LogPhase::EndlessIn, .pipe = kReadPipe, .length = read.length});
            Complete(read.connection, read.request, ERROR_SUCCESS, read.length,
                     std::vector<std::uint8_t>(read.length, kEndlessFiller));
            continue;
        }
        m_reads.pop_front();
        BulkInTransfer& transfer = m_bulkIn.front();
        const std::size_t available = std::min<std::size_t>(read.length, transfer.Remaining());
        // Stale bytes belong to no command, so no fault is looked up for them.
        if (transfer.kind == BulkInTransfer::Kind::Stale) {
            Deliver(read, transfer, available, false);
            continue;
        }
        if (transfer.held) {
            // Cleared first, so only one read is held and the rest of the sheet is served
            // normally. No data-in fault is looked up for the held read.
            transfer.held = false;
            HoldDelayed(read, transfer, LogPhase::DataIn, available, true);
            continue;
        }
        const Phase phase = transfer.kind == BulkInTransfer::Kind::Data ? Phase::DataIn : Phase::Status;
        const auto fault = m_faults.Take(phase, transfer.opcode);
        if (!fault) {
            Deliver(read, transfer, available, false);
            continue;
        }
        LogEntry entry{.connection = read.connection,
                       .phase = phase == Phase::DataIn ? LogPhase::DataIn : LogPhase::Status,
                       .opcode = transfer.opcode,
                       .pipe = kReadPipe};
        switch (fault->kind) {
        case FaultKind::Error:
            entry.error = fault->error;
            Log(std::move(entry));
            // This removes the transfer, so from here on only the copied read and the fault are
            // used. The next round starts at whatever is now at the head of the queue.
            Abandon(transfer.command);
            Complete(read.connection, read.request, fault->error);
            break;
        case FaultKind::NeverComplete:
            entry.error = ERROR_IO_PENDING;
            Log(std::move(entry));
            Abandon(transfer.command);
            Hold(read.connection, read.request, kReadPipe);
            break;
        case FaultKind::ShortTransfer:
            // The rest of the transfer is dropped. With 512 bytes queued, a read of 256 and a
            // fault of 100, the read gets 100, the other 412 are gone, and the next read finds the
            // following transfer.
            Deliver(read, transfer, std::min<std::size_t>(available, fault->bytes), true);
            break;
        case FaultKind::Delayed: HoldDelayed(read, transfer, entry.phase, available, false); break;
        }
    }
}

}  // namespace sim
