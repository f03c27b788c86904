// Connections, pipe control, cancellation, events, plugging and the test's
// controls of a simulated device. The transfers and the command engine are in
// simulated_device_transfers.cpp.
#include "sim/engine/simulated_device.h"

#include <algorithm>
#include <atomic>

#include "platform/base/clock.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"

namespace sim {

namespace {

// Keeps the requests a simulated device has not yet answered and settles them through the
// completion sink. A request that cannot finish waits in m_reads, m_held or m_eventWaits until
// data, an event, a cancel, a release or an unplug ends it, and a disconnect drops it unanswered.
// Public operations take m_mutex first; the private helpers Live, Complete, Log, Hold and
// ResetEngine expect it already held. The plug generation stored by Connect decides through Live
// whether a connection may still issue transfers. Changes to the pending lists wake the waiting
// test threads through m_pendingChanged.
std::atomic<ConnectionId> g_nextConnection{1};

bool IsBulkPipe(std::uint32_t pipe) { return pipe == kReadPipe || pipe == kWritePipe; }

}  // namespace

SimulatedDevice::SimulatedDevice(std::string name, ModelProfile profile, CommandTable commands)
    : m_name(std::move(name)), m_profile(std::move(profile)), m_commands(std::move(commands))
{
}

void SimulatedDevice::SetCompletionSink(CompletionSink sink)
{
    platform::MutexLock lock(m_mutex);
    m_sink = std::move(sink);
}

// The connection remembers the plug generation of this moment, which Live compares later. While
// the device is unplugged the output argument is left untouched.
DWORD SimulatedDevice::Connect(ConnectionId& connection)
{
    platform::MutexLock lock(m_mutex);
    if (!m_present) return ERROR_DEVICE_NOT_CONNECTED;
    // The counter is shared by all devices, so an id is unique across them; it is atomic because
    // m_mutex guards one device only.
    connection = g_nextConnection.fetch_add(1);
    m_connections[connection] = m_plugGeneration;
    return ERROR_SUCCESS;
}

// Only the requests of this connection go. The bulk-in queue and a command waiting for its data
// belong to the engine, not to a connection, so they stay for whoever talks to it next.
void SimulatedDevice::Disconnect(ConnectionId connection)
{
    platform::MutexLock lock(m_mutex);
    m_connections.erase(connection);
    std::erase_if(m_reads, [&](const PendingRead& r) { return r.connection == connection; });
    std::erase_if(m_held, [&](const HeldRequest& h) { return h.connection == connection; });
    std::erase_if(m_eventWaits, [&](const EventWaiter& w) { return w.connection == connection; });
    m_pendingChanged.notify_all();
}

// Being plugged in is not enough. A connection made at generation 1 is refused after an unplug
// raised the generation to 2, even once Replug has made the device present again, because its
// stored 1 no longer matches.
bool SimulatedDevice::Live(ConnectionId connection) const
{
    const auto it = m_connections.find(connection);
    return m_present && it != m_connections.end() && it->second == m_plugGeneration;
}

// The one way a result leaves the device. Without a sink the completion is dropped. The sink runs
// with m_mutex held, so callers may be in the middle of walking a pending list when they call
// this.
void SimulatedDevice::Complete(ConnectionId connection, RequestId request, DWORD error, std::uint32_t transferred,
                               std::vector<std::uint8_t> data)
{
    if (!m_sink) return;
    PipeCompletion completion;
    completion.connection = connection;
    completion.request = request;
    completion.result.error = error;
    completion.result.transferred = transferred;
    completion.result.data = std::move(data);
    m_sink(std::move(completion));
}

void SimulatedDevice::Log(LogEntry entry)
{
    entry.device = m_name;
    CommandLog::Instance().Append(std::move(entry));
}

// The entry has delayed false, so ReleaseDelayed passes it over; a cancel, Disconnect or Unplug
// ends it. Hold does not signal m_pendingChanged, so the public operation that led here has to do
// so before it returns.
void SimulatedDevice::Hold(ConnectionId connection, RequestId request, std::uint32_t channel)
{
    m_held.push_back(HeldRequest{connection, request, channel});
}

void SimulatedDevice::EventWait(ConnectionId connection, RequestId request)
{
    platform::MutexLock lock(m_mutex);
    if (!Live(connection)) return Complete(connection, request, ERROR_DEVICE_NOT_CONNECTED);
    // Counted before the injected failure is looked at, so failed waits count too, while waits on
    // a dead connection do not.
    ++m_eventWaitsIssued;
    // An injected failure comes ahead of queued events: the wait fails and the event stays in
    // m_events for a later wait.
    if (m_eventWaitFailures > 0) {
        --m_eventWaitFailures;
        return Complete(connection, request, m_eventWaitError);
    }
    // A waiter is added only when no event is queued, and RaiseEvent queues an event only when
    // nobody waits. So m_events and m_eventWaits are never both non-empty, and events go out in
    // the order they were raised.
    if (m_events.empty()) {
        m_eventWaits.push_back(EventWaiter{connection, request});
        m_pendingChanged.notify_all();
        return;
    }
    const DeviceEvent event = m_events.front();
    m_events.pop_front();
    Log(LogEntry{.connection = connection,
                 .phase = LogPhase::Event,
                 .pipe = kEventChannel,
                 .length = kDeviceEventSize,
                 .bytes = {event.begin(), event.end()}});
    Complete(connection, request, ERROR_SUCCESS, kDeviceEventSize, {event.begin(), event.end()});
}

// A reset changes what the engine has queued, not the requests of the host: pending reads and held
// requests stay pending, and CancelPipe is what ends them.
void SimulatedDevice::ResetPipe(ConnectionId connection, RequestId request, std::uint32_t pipe)
{
    platform::MutexLock lock(m_mutex);
    if (!Live(connection)) return Complete(connection, request, ERROR_DEVICE_NOT_CONNECTED);
    if (!IsBulkPipe(pipe)) return Complete(connection, request, ERROR_INVALID_PARAMETER);
    Log(LogEntry{.connection = connection, .phase = LogPhase::PipeReset, .pipe = pipe});
    if (pipe == kWritePipe && m_dataOut) Abandon(m_dataOut->command);
    if (pipe == kReadPipe) {
        // Data and status go whichever command queued them. A command still waiting for its
        // data-out is not touched by a reset of the read pipe.
        std::erase_if(m_bulkIn, [](const BulkInTransfer& t) { return t.kind != BulkInTransfer::Kind::Stale; });
    }
    Complete(connection, request, ERROR_SUCCESS);
}

// Works on the pipe as a whole, so requests of other connections are aborted too. The aborted
// requests complete before the cancel itself, so the caller's success arrives after them in the
// sink.
void SimulatedDevice::CancelPipe(ConnectionId connection, RequestId request, std::uint32_t pipe)
{
    platform::MutexLock lock(m_mutex);
    if (!Live(connection)) return Complete(connection, request, ERROR_DEVICE_NOT_CONNECTED);
    if (!IsBulkPipe(pipe)) return Complete(connection, request, ERROR_INVALID_PARAMETER);
    Log(LogEntry{.connection = connection, .phase = LogPhase::PipeCancel, .pipe = pipe});
    auto cancel = [&](ConnectionId c, RequestId r) J82_REQUIRES(m_mutex) {
        Log(LogEntry{
            .connection = c, .phase = LogPhase::RequestCancelled, .pipe = pipe, .error = ERROR_OPERATION_ABORTED});
        Complete(c, r, ERROR_OPERATION_ABORTED);
    };
    if (pipe == kReadPipe) {
        std::deque<PendingRead> reads;
        reads.swap(m_reads);
        for (const PendingRead& r : reads) cancel(r.connection, r.request);
    }
    // Held requests of other channels and delayed ones keep their relative order, on which the
    // order of completions in ReleaseDelayed depends.
    std::vector<HeldRequest> kept;
    for (HeldRequest& h : m_held) {
        // A delayed transfer is under way: it completes at its release.
        if (h.channel == pipe && !h.delayed) cancel(h.connection, h.request);
        else kept.push_back(std::move(h));
    }
    m_held.swap(kept);
    m_pendingChanged.notify_all();
    Complete(connection, request, ERROR_SUCCESS);
}

// Searches the pending reads, then the held requests, then the event waits, matching connection
// and request together, so one connection cannot cancel a request of another. An empty channel
// afterwards means that the target was in none of the lists.
void SimulatedDevice::CancelRequest(ConnectionId connection, RequestId request, RequestId target)
{
    platform::MutexLock lock(m_mutex);
    std::optional<std::uint32_t> channel;
    if (auto it = std::find_if(m_reads.begin(), m_reads.end(),
                               [&](const PendingRead& r) { return r.connection == connection && r.request == target; });
        it != m_reads.end()) {
        channel = kReadPipe;
        m_reads.erase(it);
    } else if (auto held = std::find_if(m_held.begin(), m_held.end(),
                                        [&](const HeldRequest& h) {
                                            return h.connection == connection && h.request == target;
                                        });
               held != m_held.end()) {
        // A delayed request already owns the bytes it will deliver. The cancel is stored with it
        // and answered by ReleaseDelayed, where the target succeeds and the cancel gets
        // ERROR_NOT_FOUND; the signal wakes WaitForCancelOfDelayed.
        if (held->delayed) {
            // Answered at the release, after the delayed completion.
            held->cancel = request;
            m_pendingChanged.notify_all();
            return;
        }
        channel = held->channel;
        m_held.erase(held);
    } else if (auto wait = std::find_if(m_eventWaits.begin(), m_eventWaits.end(),
                                        [&](const EventWaiter& w) {
                                            return w.connection == connection && w.request == target;
                                        });
               wait != m_eventWaits.end()) {
        channel = kEventChannel;
        m_eventWaits.erase(wait);
    }
    if (!channel) return Complete(connection, request, ERROR_NOT_FOUND);
    Log(LogEntry{.connection = connection,
                 .phase = LogPhase::RequestCancelled,
                 .pipe = *channel,
                 .error = ERROR_OPERATION_ABORTED});
    // The target is answered before the cancel, so whoever sees the cancel succeed has the aborted
    // completion ahead of it in the sink.
    Complete(connection, target, ERROR_OPERATION_ABORTED);
    m_pendingChanged.notify_all();
    Complete(connection, request, ERROR_SUCCESS);
}

void SimulatedDevice::InjectFault(const PhaseFault& fault)
{
    platform::MutexLock lock(m_mutex);
    m_faults.Arm(fault);
}

void SimulatedDevice::InjectCheckCondition(const CheckConditionFault& fault)
{
    platform::MutexLock lock(m_mutex);
    m_faults.Arm(fault);
}

void SimulatedDevice::ClearFaults()
{
    platform::MutexLock lock(m_mutex);
    m_faults.Clear();
    // Reads already waiting are not completed by this; they wait for real transfers again.
    m_endless = false;
}

// The bytes join the end of the queue, behind transfers not yet read. A default BulkInTransfer has
// kind Stale and command 0, which is what keeps it through ResetPipe and Abandon. A read already
// waiting is served at once.
void SimulatedDevice::QueueStaleData(std::vector<std::uint8_t> bytes)
{
    platform::MutexLock lock(m_mutex);
    BulkInTransfer stale;
    stale.bytes = std::move(bytes);
    m_bulkIn.push_back(std::move(stale));
    ServeReads();
    m_pendingChanged.notify_all();
}

// Switching it on completes the reads already waiting, each with its full length of filler. Queued
// transfers still go first, since filler is used only when the queue is empty.
void SimulatedDevice::SetEndlessData(bool on)
{
    platform::MutexLock lock(m_mutex);
    m_endless = on;
    ServeReads();
    m_pendingChanged.notify_all();
}

void SimulatedDevice::SetPendingSense(const SenseData& sense)
{
    platform::MutexLock lock(m_mutex);
    m_state.sense.pending = sense;
}

void SimulatedDevice::SetUnitCondition(std::optional<SenseData> condition)
{
    platform::MutexLock lock(m_mutex);
    m_state.sense.unitCondition = condition;
}

SenseState SimulatedDevice::Sense() const
{
    platform::MutexLock lock(m_mutex);
    return m_state.sense;
}

EngineState SimulatedDevice::State() const
{
    platform::MutexLock lock(m_mutex);
    return m_state;
}

// The callback runs with m_mutex held, so calling a public method of this device from it would
// lock the mutex a second time. Only m_state is within reach; queued transfers and pending
// requests are not served again afterwards.
void SimulatedDevice::ChangeState(const std::function<void(EngineState&)>& change)
{
    platform::MutexLock lock(m_mutex);
    change(m_state);
}

ScanSetupState SimulatedDevice::ScanSetup() const
{
    platform::MutexLock lock(m_mutex);
    return m_state.scanSetup;
}

void SimulatedDevice::UpdateScanSetup(const std::function<void(ScanSetupState&)>& change)
{
    platform::MutexLock lock(m_mutex);
    change(m_state.scanSetup);
}

// One event satisfies one wait, the oldest. An event raised while the device is unplugged is lost,
// not kept for the replug.
void SimulatedDevice::RaiseEvent(const DeviceEvent& event)
{
    platform::MutexLock lock(m_mutex);
    if (!m_present) return;
    if (m_eventWaits.empty()) {
        m_events.push_back(event);
        return;
    }
    const EventWaiter waiter = m_eventWaits.front();
    m_eventWaits.pop_front();
    Log(LogEntry{.connection = waiter.connection,
                 .phase = LogPhase::Event,
                 .pipe = kEventChannel,
                 .length = kDeviceEventSize,
                 .bytes = {event.begin(), event.end()}});
    Complete(waiter.connection, waiter.request, ERROR_SUCCESS, kDeviceEventSize, {event.begin(), event.end()});
    m_pendingChanged.notify_all();
}

// Applies to waits issued from now on; those already pending are left alone. A new call replaces
// the earlier count, so 0 times ends the failures.
void SimulatedDevice::FailEventWaits(DWORD error, std::uint32_t times)
{
    platform::MutexLock lock(m_mutex);
    m_eventWaitError = error;
    m_eventWaitFailures = times;
}

std::uint64_t SimulatedDevice::EventWaitsIssued() const
{
    platform::MutexLock lock(m_mutex);
    return m_eventWaitsIssued;
}

// Connections stay in m_connections until Disconnect, but the raised generation makes Live refuse
// them for good. Armed faults, endless data and the command counter are kept across the unplug. A
// second call while unplugged does nothing, so the generation rises once for each unplug.
void SimulatedDevice::Unplug()
{
    platform::MutexLock lock(m_mutex);
    if (!m_present) return;
    m_present = false;
    ++m_plugGeneration;
    Log(LogEntry{.phase = LogPhase::Unplug});
    for (const PendingRead& r : m_reads) Complete(r.connection, r.request, ERROR_DEVICE_NOT_CONNECTED);
    for (const HeldRequest& h : m_held) {
        Complete(h.connection, h.request, ERROR_DEVICE_NOT_CONNECTED);
        // A cancel waiting on a delayed request is a request of its own and needs its own answer,
        // or its caller would wait forever.
        if (h.cancel) Complete(h.connection, *h.cancel, ERROR_DEVICE_NOT_CONNECTED);
    }
    for (const EventWaiter& w : m_eventWaits) Complete(w.connection, w.request, ERROR_DEVICE_NOT_CONNECTED);
    m_reads.clear();
    m_held.clear();
    m_eventWaits.clear();
    ResetEngine();
    m_pendingChanged.notify_all();
}

// The generation was raised by Unplug and is not raised here, so connections made from now on are
// live and older ones stay refused.
void SimulatedDevice::Replug()
{
    platform::MutexLock lock(m_mutex);
    if (m_present) return;
    m_present = true;
    Log(LogEntry{.phase = LogPhase::Replug});
}

// Clears what the engine itself holds. The pending requests are not touched, so the caller has to
// complete and clear them, as Unplug does.
void SimulatedDevice::ResetEngine()
{
    m_state = EngineState{};
    m_bulkIn.clear();
    m_dataOut.reset();
    m_events.clear();
}

// Completes the delayed requests in the order they were held. Their bytes were taken from the
// queue when they were held, so what has been queued since does not change them. The return value
// counts requests, not the cancels answered with them.
std::size_t SimulatedDevice::ReleaseDelayed()
{
    platform::MutexLock lock(m_mutex);
    std::vector<HeldRequest> released;
    std::vector<HeldRequest> kept;
    for (HeldRequest& h : m_held) {
        if (h.delayed) released.push_back(std::move(h));
        else kept.push_back(std::move(h));
    }
    m_held.swap(kept);
    for (HeldRequest& h : released) {
        // The delivery is logged only now; at the time of the hold HoldDelayed logged an entry
        // with ERROR_IO_PENDING.
        Log(h.delivery);
        // Taken before the bytes are moved away, because the order in which call arguments are
        // evaluated is not fixed.
        const auto count = static_cast<std::uint32_t>(h.bytes.size());
        Complete(h.connection, h.request, ERROR_SUCCESS, count, std::move(h.bytes));
        if (h.cancel) Complete(h.connection, *h.cancel, ERROR_NOT_FOUND);
    }
    m_pendingChanged.notify_all();
    return released.size();
}

std::size_t SimulatedDevice::DelayedRequestCount() const
{
    platform::MutexLock lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_held.begin(), m_held.end(), [](const HeldRequest& h) { return h.delayed; }));
}

// Returns at once when such a cancel has already arrived. Only CancelRequest stores a cancel, and
// ReleaseDelayed removes it with its request, so the wait has to come before the release.
bool SimulatedDevice::WaitForCancelOfDelayed(DWORD timeoutMs) const
{
    platform::UniqueMutexLock lock(m_mutex);
    const auto asked = [&]() J82_REQUIRES(m_mutex) {
        return std::any_of(m_held.begin(), m_held.end(), [](const HeldRequest& h) { return h.cancel.has_value(); });
    };
    if (timeoutMs == INFINITE) {
        m_pendingChanged.wait(lock, asked);
        return true;
    }
    return m_pendingChanged.wait_until(lock, platform::DeadlineAfter(timeoutMs), asked);
}

std::size_t SimulatedDevice::PendingRequestCount() const
{
    platform::MutexLock lock(m_mutex);
    return m_reads.size() + m_held.size() + m_eventWaits.size();
}

// The three lists are counted together, as in PendingRequestCount, and delayed requests are
// included. A count of 0 is met at once.
bool SimulatedDevice::WaitForPendingRequests(std::size_t count, DWORD timeoutMs) const
{
    platform::UniqueMutexLock lock(m_mutex);
    const auto enough = [&]() J82_REQUIRES(m_mutex) {
        return m_reads.size() + m_held.size() + m_eventWaits.size() >= count;
    };
    // An infinite timeout has no deadline to compute, so it waits on the condition alone.
    if (timeoutMs == INFINITE) {
        m_pendingChanged.wait(lock, enough);
        return true;
    }
    return m_pendingChanged.wait_until(lock, platform::DeadlineAfter(timeoutMs), enough);
}

}  // namespace sim
