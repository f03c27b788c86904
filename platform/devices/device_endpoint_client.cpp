/*
 * Carries requests over one socket to a device server and matches the answers to them by request
 * id. Start records a request under m_mutex and sends its frames; the one thread that holds the
 * reading role (m_reading) receives frames without the mutex, and Finish stores the result or runs
 * the callback. A thread that waits takes the role itself when it is free, and the receiver thread
 * steps in for pending requests that nobody reads for. Losing the link settles what is pending,
 * and Close ends reading, receiver and callbacks before the object goes away.
 */
#include "platform/devices/device_endpoint_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/device_wait_floor.h"
#include "platform/base/mutex.h"
#include "platform/base/poll_timeout.h"
#include "platform/base/win_errors.h"
#include "platform/sync/thread_wake_fd.h"

namespace platform::devices {

namespace {

using wire::FrameKind;
using wire::WireMessage;

// How long a cancel waits for the server's answer before the client settles
// the request itself (the server answers at once unless it is wedged).
constexpr DWORD kCancelSettleMs = 10000;
// How long one frame may wait for room in the socket buffer.
constexpr std::chrono::milliseconds kSendWait{5000};

// Translates the errno of a failed connect. A missing path, a refused connection and a path that
// is not a socket all read as a device that is not there, ERROR_FILE_NOT_FOUND.
DWORD ConnectError(int error)
{
    switch (error) {
    case ENOENT:
    case ECONNREFUSED:
    case ENOTSOCK:
    case ENOTDIR: return ERROR_FILE_NOT_FOUND;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    default: return ERROR_GEN_FAILURE;
    }
}

// A reader waiting on behalf of others looks up this often, so that what
// settles a request without a frame (a local cancel, a callback delivered
// elsewhere) is noticed.
constexpr std::chrono::milliseconds kReadSlice{50};
// While one thread keeps the reading role, the receiver looks less and less
// often, down to this; giving the role up with requests still pending tells
// it at once.
constexpr std::chrono::milliseconds kReceiverLookLongest{100};
// After this long with nothing pending and nothing read, the receiver
// sleeps until a request starts.
constexpr std::chrono::milliseconds kReceiverLinger{20};

using Clock = std::chrono::steady_clock;

}  // namespace

// Connects the socket, then sends an Open message with the protocol version and waits for the
// answer. The client is handed over only after the server has accepted; on failure it stays null,
// and the half-open object is destroyed, which closes it and joins its receiver thread.
DWORD DeviceEndpointClient::Connect(const std::string& endpoint, std::unique_ptr<DeviceEndpointClient>& client,
                                    DWORD timeoutMs)
{
    client.reset();
    wire::UniqueFd fd = wire::ConnectTo(endpoint);
    if (!fd.Valid()) return ConnectError(errno);
    std::unique_ptr<DeviceEndpointClient> opened(new DeviceEndpointClient(std::move(fd)));
    WireMessage open;
    open.kind = FrameKind::Open;
    open.version = wire::kProtocolVersion;
    const PipeResult answer = opened->Call(std::move(open), timeoutMs);
    // Call reports its own expiry as WAIT_TIMEOUT, a wait result; callers of Connect get an
    // ordinary error code instead.
    if (answer.error == WAIT_TIMEOUT) return ERROR_TIMEOUT;
    if (answer.error != 0) return answer.error;
    client = std::move(opened);
    return ERROR_SUCCESS;
}

DeviceEndpointClient::DeviceEndpointClient(wire::UniqueFd fd)
    : m_fd(std::move(fd)),
      m_assembler(std::make_unique<wire::MessageAssembler>(wire::MessageAssembler::Direction::ToClient,
                                                           wire::MessageAssembler::Data::PassOn)),
      m_frame(wire::kMaxFrameSize)
{
    // Started in the body, once the members are initialised, because the thread uses them at once.
    m_receiver = std::thread([this] { ReceiverLoop(); });
}

DeviceEndpointClient::~DeviceEndpointClient() { Close(); }

bool DeviceEndpointClient::Connected() const
{
    platform::MutexLock lock(m_mutex);
    return m_linkUp && !m_closing;
}

// Needs m_mutex. Entries that are done but whose result has not been collected yet stay in the map
// and do not count here.
bool DeviceEndpointClient::HasUnsettledRequest() const
{
    return std::any_of(m_requests.begin(), m_requests.end(), [](const auto& r) { return !r.second.done; });
}

// Needs m_mutex. Wakes the receiver only when nobody reads or waits, a request is pending and the
// planned look is more than kReceiverLook away. A receiver asleep without a limit has
// m_receiverNextLook at Deadline::max(), so the first request after a quiet spell wakes it.
void DeviceEndpointClient::WakeReceiverIfLate()
{
    if (m_reading || m_waiting > 0 || !HasUnsettledRequest()) return;
    // A stream of requests that their starters read keeps the receiver
    // looking every kReceiverLook: none of them tells it anything.
    if (m_receiverNextLook > Clock::now() + kReceiverLook) m_receiverWanted.notify_one();
}

// Needs m_mutex. Hands the reading role on: threads in WaitSettled are woken through m_changed,
// those polling in ReadUntilCompletion through their wake descriptors. Refreshing m_lastActivity
// gives them a full kReceiverLook to take the role before the receiver steps in.
void DeviceEndpointClient::GiveUpReading()
{
    m_reading = false;
    m_lastActivity = Clock::now();
    m_changed.notify_all();
    for (const int fd : m_waitingReaders) sync::SignalWakeFd(fd);
    WakeReceiverIfLate();
}

// m_sendMutex keeps the frames of one message together when several threads send, and guards
// m_sendScratch. It is separate from m_mutex so that a send waiting for socket room does not keep
// the reader from settling requests.
void DeviceEndpointClient::SendFrames(const WireMessage& message)
{
    bool sent = true;
    {
        platform::MutexLock lock(m_sendMutex);
        sent = wire::ForEachFrame(message, m_sendScratch, [&](std::span<const std::uint8_t> frame) {
            return wire::SendFrame(m_fd.Get(), frame, kSendWait) == wire::SendOutcome::Sent;
        });
    }
    // The link is gone: whoever reads next finds the socket closed and
    // settles every request.
    if (!sent) ::shutdown(m_fd.Get(), SHUT_RDWR);
}

// Registers the request before sending it, because the answer may be read by another thread before
// SendFrames returns. A failed send still returns the id: the shut socket makes a reader settle
// the request later. Call it without m_mutex, which it takes itself.
DeviceEndpointClient::Started DeviceEndpointClient::Start(WireMessage message, Callback callback,
                                                          std::span<std::uint8_t> into)
{
    {
        platform::MutexLock lock(m_mutex);
        if (m_closing) return Started{0, ERROR_INVALID_HANDLE};
        if (!m_linkUp) return Started{0, ERROR_DEVICE_NOT_CONNECTED};
        message.requestId = m_nextId++;
        Request& request = m_requests[message.requestId];
        request.callback = std::move(callback);
        // Only the span is kept, so the caller's buffer must stay valid until the request is
        // settled or StartCancel has released it.
        request.into = into;
        m_lastActivity = Clock::now();
        WakeReceiverIfLate();
    }
    SendFrames(message);
    return Started{message.requestId, 0};
}

DeviceEndpointClient::Started DeviceEndpointClient::StartBulkOut(std::span<const std::uint8_t> data, Callback callback)
{
    WireMessage m;
    m.kind = FrameKind::BulkOut;
    m.data.assign(data.begin(), data.end());
    return Start(std::move(m), std::move(callback));
}

DeviceEndpointClient::Started DeviceEndpointClient::StartBulkIn(std::uint32_t length, Callback callback,
                                                                std::span<std::uint8_t> into)
{
    WireMessage m;
    m.kind = FrameKind::BulkIn;
    m.length = length;
    return Start(std::move(m), std::move(callback), into);
}

namespace {

bool SetupFitsData(const UsbRequestSetup& setup, std::span<const std::uint8_t> data)
{
    return setup.directionIn ? data.empty() : data.size() == setup.length;
}

WireMessage VendorMessage(const UsbRequestSetup& setup, std::span<const std::uint8_t> data)
{
    WireMessage m;
    m.kind = FrameKind::VendorRequest;
    m.setup = setup;
    m.data.assign(data.begin(), data.end());
    return m;
}

WireMessage Simple(FrameKind kind, std::uint32_t pipe = 0)
{
    WireMessage m;
    m.kind = kind;
    m.pipe = pipe;
    return m;
}

}  // namespace

DeviceEndpointClient::Started DeviceEndpointClient::StartVendorRequest(const UsbRequestSetup& setup,
                                                                       std::span<const std::uint8_t> data,
                                                                       Callback callback, std::span<std::uint8_t> into)
{
    // Refused before a request exists, so the id is 0 and the callback is never called.
    if (!SetupFitsData(setup, data)) return Started{0, ERROR_INVALID_PARAMETER};
    return Start(VendorMessage(setup, data), std::move(callback), into);
}

DeviceEndpointClient::Started DeviceEndpointClient::StartEventWait(Callback callback, std::span<std::uint8_t> into)
{
    return Start(Simple(FrameKind::EventWait), std::move(callback), into);
}

DeviceEndpointClient::Started DeviceEndpointClient::StartResetPipe(std::uint32_t pipe, Callback callback)
{
    return Start(Simple(FrameKind::ResetPipe, pipe), std::move(callback));
}

DeviceEndpointClient::Started DeviceEndpointClient::StartCancelPipe(std::uint32_t pipe, Callback callback)
{
    return Start(Simple(FrameKind::CancelPipe, pipe), std::move(callback));
}

// Needs m_mutex. An id missing from the map counts as settled, since requests with a callback are
// erased after delivery. While delivering is set the callback is still running, so a waiter that
// gets true knows it has returned.
bool DeviceEndpointClient::Settled(RequestId id) const
{
    const auto it = m_requests.find(id);
    return it == m_requests.end() || (it->second.done && !it->second.delivering);
}

// Needs m_mutex through lock, and releases it while reading or sleeping. A turn of reading may
// settle some other request, so the state is checked anew after each one. Being settled is tested
// before the deadline, so a request that is done wins even when time has run out.
bool DeviceEndpointClient::WaitSettled(platform::UniqueMutexLock& lock, RequestId id, Deadline deadline)
{
    while (!Settled(id)) {
        if (Clock::now() >= deadline) return false;
        if (!m_reading && m_linkUp && !m_closing) {
            m_reading = true;
            ++m_readingTurns;
            {
                platform::MutexUnlock unlocked(m_mutex);
                // With 20 ms left the read gets 20 ms; with 2 s left it gets 50 ms, and then the
                // loop looks at the request again.
                ReadOne(std::min(deadline, Clock::now() + kReadSlice));
            }
            GiveUpReading();
            continue;
        }
        // Reached while another thread reads, or when the link is down or closing; either way the
        // news comes through m_changed. Deadline::max() means no limit and gets the wait without a
        // clock.
        if (deadline == Deadline::max()) m_changed.wait(lock);
        else m_changed.wait_until(lock, deadline);
    }
    return true;
}

// Needs the reading role and m_mutex released. Returns true when a message was completed or the
// link was lost, false on a timeout, an interrupted poll or a message still missing frames.
bool DeviceEndpointClient::ReadOne(Deadline deadline)
{
    pollfd p{m_fd.Get(), POLLIN, 0};
    const int ready = ::poll(&p, 1, platform::PollTimeoutUntil(deadline));
    if (ready == 0 || (ready < 0 && errno == EINTR)) return false;
    if (ready < 0) {
        LoseLink();
        return true;
    }
    return ReadFrame();
}

// Takes one frame off the socket and feeds it to the assembler. Only the holder of the reading
// role may call it, as m_frame and m_assembler have no lock of their own, and m_mutex must be free
// because it is taken here.
bool DeviceEndpointClient::ReadFrame()
{
    std::size_t size = 0;
    bool truncated = false;
    const auto outcome = wire::ReceiveFrame(m_fd.Get(), m_frame, size, truncated);
    if (outcome == wire::ReceiveOutcome::WouldBlock) return false;
    if (outcome == wire::ReceiveOutcome::Closed) {
        LoseLink();
        return true;
    }
    const auto result = m_assembler->Feed(std::span<const std::uint8_t>(m_frame).first(size), truncated);
    // A malformed completion means the server cannot be trusted any more.
    const bool complete = result.outcome == wire::MessageAssembler::Outcome::Complete;
    // Incomplete is normal for a message split over several frames. An outcome other than that or
    // Complete, or a set abandonedId, ends the link.
    if ((!complete && result.outcome != wire::MessageAssembler::Outcome::Incomplete) || result.abandonedId) {
        LoseLink();
        return true;
    }
    const RequestId id = result.message.requestId;
    platform::UniqueMutexLock lock(m_mutex);
    m_lastActivity = Clock::now();
    // Each frame's payload goes to its request at once, before the message is complete. It must
    // come before placed and received are read below, or the last part would be missing from the
    // result.
    if (!result.part.empty()) Place(id, result.message.status, result.partOffset, result.part);
    if (!complete) return false;
    PipeResult completion;
    completion.error = result.message.status;
    completion.transferred = result.message.transferred;
    const auto it = m_requests.find(id);
    if (it != m_requests.end() && !it->second.done) {
        completion.placed = it->second.placed;
        completion.data = std::move(it->second.received);
    }
    Finish(id, std::move(completion));
    return true;
}

// Needs m_mutex, so that no copy into the caller's buffer overlaps with settling or with
// StartCancel. Without such a buffer the bytes are gathered in received and travel with the
// result.
void DeviceEndpointClient::Place(RequestId id, std::uint32_t status, std::uint32_t offset,
                                 std::span<const std::uint8_t> part)
{
    const auto it = m_requests.find(id);
    if (it == m_requests.end()) return;
    Request& request = it->second;
    if (request.done) return;
    if (request.into.empty()) {
        request.received.insert(request.received.end(), part.begin(), part.end());
        return;
    }
    // Parts arrive in order; what goes beyond the buffer is dropped, and so
    // is a failed completion's data.
    if (request.intoReleased || status != ERROR_SUCCESS || offset >= request.into.size()) return;
    // The offset is below the buffer size here, so the subtraction cannot wrap. For a 64-byte
    // buffer, a 40-byte part at offset 40 copies 24 bytes and leaves placed at 64.
    const std::size_t count = std::min(part.size(), request.into.size() - offset);
    std::memcpy(request.into.data() + offset, part.data(), count);
    request.placed = static_cast<std::uint32_t>(offset + count);
}

void DeviceEndpointClient::LoseLink()
{
    platform::UniqueMutexLock lock(m_mutex);
    // Cleared before the requests are settled: FinishAll releases the mutex for callbacks, and
    // Start must already refuse new requests by then.
    m_linkUp = false;
    // The server went away: the device is gone for this handle. Close
    // settles the requests itself.
    if (!m_closing) FinishAll(ERROR_DEVICE_NOT_CONNECTED);
    m_changed.notify_all();
    m_receiverWanted.notify_all();
}

// Reads for requests whose starters do not wait, such as those with callbacks. It takes the role
// only when requests are pending, nobody else reads or waits, and kReceiverLook has passed without
// activity. Otherwise it works out when to look next and sleeps. It ends when the client closes or
// the link is lost.
void DeviceEndpointClient::ReceiverLoop()
{
    platform::UniqueMutexLock lock(m_mutex);
    auto interval = std::chrono::duration_cast<Clock::duration>(kReceiverLook);
    std::uint64_t turnsSeen = 0;
    for (;;) {
        if (m_closing || !m_linkUp) return;
        const auto now = Clock::now();
        const bool unsettled = HasUnsettledRequest();
        const bool othersRead = m_reading || m_waiting > 0;
        if (unsettled && !othersRead && now - m_lastActivity >= kReceiverLook) {
            // Pending requests that nobody has read for: the receiver's.
            m_reading = true;
            ++m_readingTurns;
            m_receiverNextLook = Deadline::max();
            lock.unlock();
            // Blocks without a limit until the socket has something or is shut. Only one read is
            // made per turn, so that a thread which began to wait meanwhile can take the role
            // next.
            ReadOne(Deadline::max());
            lock.lock();
            GiveUpReading();
            interval = kReceiverLook;
            continue;
        }
        Deadline next = Deadline::max();
        if (othersRead) {
            // One thread reading on and on (a long wait for a device event)
            // is looked at less and less often.
            const bool sameTurn = m_reading && m_readingTurns == turnsSeen;
            // An interval of 30 ms would grow to 60 and then stop at 100 while the same turn goes
            // on. A new turn, or waiters with no reader, starts again at kReceiverLook.
            interval = sameTurn ? std::min<Clock::duration>(interval * 2, kReceiverLookLongest)
                                : Clock::duration(kReceiverLook);
            turnsSeen = m_readingTurns;
            next = now + interval;
        } else if (unsettled) {
            // The moment at which the pending requests will have gone kReceiverLook without
            // activity, which is the condition for taking the role above.
            next = m_lastActivity + kReceiverLook;
        } else if (now - m_lastActivity < kReceiverLinger) {
            // Between the requests of a stream: the next one needs no word.
            next = std::min<Deadline>(m_lastActivity + kReceiverLinger, now + kReceiverLook);
        }
        // Stored under m_mutex so that WakeReceiverIfLate can judge whether the planned look comes
        // soon enough.
        m_receiverNextLook = next;
        if (next == Deadline::max()) m_receiverWanted.wait(lock);
        else m_receiverWanted.wait_until(lock, next);
    }
}

// Reads for a thread that also waits on a wake descriptor. Completed means that some request was
// answered or the link was lost, not which one, so the caller has to check its own. Ended means
// the client is closing or the link was already down.
sync::ReadTurn DeviceEndpointClient::ReadUntilCompletion(int wakeFd, Deadline deadline)
{
    platform::UniqueMutexLock lock(m_mutex);
    if (m_closing || !m_linkUp) return sync::ReadTurn::Ended;
    if (m_reading) {
        // Another thread reads: wait for its end or for the wait's own
        // wake-up, whichever comes first.
        m_waitingReaders.push_back(wakeFd);
        // The descriptor is listed before the mutex is released. The reader gives up its role
        // under the same mutex, so its signal cannot fall between the check of m_reading and the
        // poll.
        lock.unlock();
        pollfd p{wakeFd, POLLIN, 0};
        const int ready = ::poll(&p, 1, platform::PollTimeoutUntil(deadline));
        if (ready > 0) sync::DrainWakeFd(wakeFd);
        lock.lock();
        // Searched anew, because other threads may have changed the list while the mutex was
        // released.
        const auto it = std::find(m_waitingReaders.begin(), m_waitingReaders.end(), wakeFd);
        if (it != m_waitingReaders.end()) m_waitingReaders.erase(it);
        // Timed out only if the clock agrees; an interrupted poll, or one that ends early, counts
        // as Woken.
        return ready == 0 && Clock::now() >= deadline ? sync::ReadTurn::TimedOut : sync::ReadTurn::Woken;
    }
    m_reading = true;
    ++m_readingTurns;
    lock.unlock();
    sync::ReadTurn turn = sync::ReadTurn::Woken;
    for (;;) {
        pollfd p[2] = {{m_fd.Get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(p, 2, platform::PollTimeoutUntil(deadline));
        if (ready < 0 && errno != EINTR) {
            LoseLink();
            turn = sync::ReadTurn::Completed;
            break;
        }
        if (ready == 0 && Clock::now() >= deadline) {
            turn = sync::ReadTurn::TimedOut;
            break;
        }
        // A wake-up does not skip the socket: a frame that is ready at the same time is still
        // read, and if it completes a message the turn ends as Completed instead of Woken.
        const bool woken = ready > 0 && (p[1].revents & POLLIN) != 0;
        if (woken) sync::DrainWakeFd(wakeFd);
        // Looks at all the event bits, not just POLLIN, so that a hang-up or socket error also
        // reaches ReadFrame.
        if (ready > 0 && p[0].revents != 0 && ReadFrame()) {
            turn = sync::ReadTurn::Completed;
            break;
        }
        if (woken) break;
    }
    lock.lock();
    GiveUpReading();
    return turn;
}

// Waits but collects nothing: the result of a request without a callback stays in the map for
// Wait. Counting in m_waiting makes the receiver leave the reading to this thread, and the wake at
// the end covers requests that are still pending.
bool DeviceEndpointClient::AwaitCompletion(RequestId id, Deadline deadline)
{
    platform::UniqueMutexLock lock(m_mutex);
    ++m_waiting;
    const bool settled = WaitSettled(lock, id, deadline);
    --m_waiting;
    WakeReceiverIfLate();
    return settled;
}

// Hands out the result of a request started without a callback, once: the entry is erased, so a
// second call gives ERROR_NOT_FOUND. On a timeout it returns nullopt and the request stays
// pending, to be waited for again or cancelled.
std::optional<PipeResult> DeviceEndpointClient::Wait(RequestId id, DWORD timeoutMs)
{
    platform::UniqueMutexLock lock(m_mutex);
    auto it = m_requests.find(id);
    if (it == m_requests.end() || it->second.callback) return PipeResult{ERROR_NOT_FOUND};
    ++m_waiting;
    const bool settled = WaitSettled(lock, id, platform::DeviceRequestDeadline(timeoutMs));
    --m_waiting;
    WakeReceiverIfLate();
    if (!settled) return std::nullopt;
    // Looked up again, since the mutex was released during the wait and another thread may have
    // collected and erased the entry.
    it = m_requests.find(id);
    if (it == m_requests.end()) return PipeResult{ERROR_NOT_FOUND};
    PipeResult result = std::move(it->second.result);
    m_requests.erase(it);
    return result;
}

void DeviceEndpointClient::Cancel(RequestId id)
{
    platform::UniqueMutexLock lock(m_mutex);
    CancelLocked(lock, id);
}

// Asks the server to cancel and settles the request locally if no answer comes in time. It returns
// only once the request is settled and its callback has returned, so it must not be called from
// that same callback. Without a callback the entry stays in the map for its owner to collect.
void DeviceEndpointClient::CancelLocked(platform::UniqueMutexLock& lock, RequestId id)
{
    const auto it = m_requests.find(id);
    if (it == m_requests.end()) return;
    ++m_waiting;
    if (!it->second.done) {
        if (m_linkUp && !m_closing) {
            WireMessage cancel;
            cancel.kind = FrameKind::Cancel;
            cancel.target = id;
            Started started;
            {
                // Start takes m_mutex itself and may block while sending. The target's entry can
                // vanish meanwhile, so the code below goes by id and not by the iterator.
                platform::MutexUnlock unlocked(m_mutex);
                started = Start(std::move(cancel), {});
            }
            // The server completes the target before it answers the cancel,
            // so once the answer is in the target has completed too.
            if (started.error == 0) {
                WaitSettled(lock, started.id, platform::DeadlineAfter(kCancelSettleMs));
                // The cancel is a request of its own without a callback. Nobody collects its
                // result, so its entry is removed here, answered or not.
                m_requests.erase(started.id);
            }
        }
        // Covers a link that is down, a cancel that could not start and an answer that did not
        // come in time. A request whose callback is still running also gets here, but Finish
        // ignores it because it is done.
        if (!Settled(id)) Finish(id, PipeResult{ERROR_OPERATION_ABORTED});
    }
    WaitSettled(lock, id, Deadline::max());
    --m_waiting;
    WakeReceiverIfLate();
}

// Cancels without waiting. The target stays pending and gets its own completion through its
// callback or Wait; an unknown or settled id gives ERROR_NOT_FOUND.
DeviceEndpointClient::Started DeviceEndpointClient::StartCancel(RequestId id)
{
    {
        platform::MutexLock lock(m_mutex);
        const auto it = m_requests.find(id);
        if (it == m_requests.end() || it->second.done) return Started{0, ERROR_NOT_FOUND};
        // From here on nothing more lands in its buffer.
        it->second.intoReleased = true;
    }
    WireMessage cancel;
    cancel.kind = FrameKind::Cancel;
    cancel.target = id;
    // The empty callback makes Finish erase the cancel's entry when the answer arrives; without
    // one it would stay in the map until someone collected it.
    return Start(std::move(cancel), [](RequestId, PipeResult&&) {});
}

void DeviceEndpointClient::CancelAll()
{
    platform::UniqueMutexLock lock(m_mutex);
    // The ids are copied first because CancelLocked releases the mutex and the map may change.
    // Requests started after this point are not cancelled.
    std::vector<RequestId> ids;
    for (const auto& [id, request] : m_requests) {
        if (!request.done) ids.push_back(id);
    }
    for (const RequestId id : ids) CancelLocked(lock, id);
}

// Settles a request once, and the first result wins. Needs m_mutex, but releases it to notify or
// to run the callback, so a caller's iterators into m_requests may be stale afterwards. Without a
// callback the result stays in the entry for Wait or Call.
void DeviceEndpointClient::Finish(RequestId id, PipeResult result)
{
    const auto it = m_requests.find(id);
    if (it == m_requests.end() || it->second.done) return;  // late or unknown: dropped
    it->second.done = true;
    if (!it->second.callback) {
        it->second.result = std::move(result);
        // Woken after the unlock, a waiter does not block on the lock.
        platform::MutexUnlock unlocked(m_mutex);
        m_changed.notify_all();
        return;
    }
    Callback callback = std::move(it->second.callback);
    // Set before the mutex is released, together with done: done keeps a second result out, and
    // delivering holds back waiters and Close until the callback has returned. The callback runs
    // without the mutex and so may start further requests.
    it->second.delivering = true;
    {
        platform::MutexUnlock unlocked(m_mutex);
        callback(id, std::move(result));
    }
    m_requests.erase(id);
    m_changed.notify_all();
}

void DeviceEndpointClient::FinishAll(DWORD error)
{
    std::vector<RequestId> ids;
    for (const auto& [id, request] : m_requests) {
        if (!request.done) ids.push_back(id);
    }
    // A request that another thread settled while the mutex was released is skipped by Finish.
    for (const RequestId id : ids) Finish(id, PipeResult{error});
}

// Refuses new requests first, then ends the reading, and only then settles what is left, so that
// no frame is being handled any more when the requests are aborted. It joins the receiver and
// waits for running callbacks, so it must not be called from a callback.
void DeviceEndpointClient::Close()
{
    {
        platform::MutexLock lock(m_mutex);
        if (m_closing) return;
        m_closing = true;
    }
    m_receiverWanted.notify_all();
    m_changed.notify_all();
    // Shut but not closed: the descriptor stays valid for threads still polling it, and they wake
    // up to a closed connection.
    if (m_fd.Valid()) ::shutdown(m_fd.Get(), SHUT_RDWR);
    // Joined without m_mutex, which the receiver needs to leave its loop.
    if (m_receiver.joinable()) m_receiver.join();
    platform::UniqueMutexLock lock(m_mutex);
    // A waiting thread may still be reading; the shut socket ends its read.
    m_changed.wait(lock, [&]() J82_REQUIRES(m_mutex) { return !m_reading; });
    FinishAll(ERROR_OPERATION_ABORTED);
    m_changed.wait(lock, [&]() J82_REQUIRES(m_mutex) {
        return std::none_of(m_requests.begin(), m_requests.end(), [](const auto& r) { return r.second.delivering; });
    });
}

// Starts a request, waits for it and removes its entry. On a timeout the request is cancelled
// before the return, so it does not stay pending; the call can therefore last longer than
// timeoutMs.
PipeResult DeviceEndpointClient::Call(WireMessage message, DWORD timeoutMs)
{
    platform::UniqueMutexLock lock(m_mutex);
    // Counted as waiting before the request exists, so the receiver thread
    // leaves the reading to this thread.
    ++m_waiting;
    lock.unlock();
    const Started started = Start(std::move(message), {});
    lock.lock();
    PipeResult result{started.error};
    if (started.error == 0) {
        const bool settled = WaitSettled(lock, started.id, platform::DeviceRequestDeadline(timeoutMs));
        if (!settled) CancelLocked(lock, started.id);
        const auto it = m_requests.find(started.id);
        if (it != m_requests.end()) {
            result = std::move(it->second.result);
            m_requests.erase(it);
        }
        // A request that completed while it was being cancelled keeps its real result; only an
        // aborted one is reported as a timeout.
        if (!settled && result.error == ERROR_OPERATION_ABORTED) result = PipeResult{WAIT_TIMEOUT};
    }
    --m_waiting;
    WakeReceiverIfLate();
    return result;
}

PipeResult DeviceEndpointClient::BulkOut(std::span<const std::uint8_t> data, DWORD timeoutMs)
{
    WireMessage m;
    m.kind = FrameKind::BulkOut;
    m.data.assign(data.begin(), data.end());
    return Call(std::move(m), timeoutMs);
}

PipeResult DeviceEndpointClient::BulkIn(std::uint32_t length, DWORD timeoutMs)
{
    WireMessage m;
    m.kind = FrameKind::BulkIn;
    m.length = length;
    // No caller's buffer is given, so Place gathers the bytes and they come back in the result's
    // data.
    return Call(std::move(m), timeoutMs);
}

PipeResult DeviceEndpointClient::VendorRequest(const UsbRequestSetup& setup, std::span<const std::uint8_t> data,
                                               DWORD timeoutMs)
{
    if (!SetupFitsData(setup, data)) return PipeResult{ERROR_INVALID_PARAMETER};
    return Call(VendorMessage(setup, data), timeoutMs);
}

// An expired wait is cancelled by Call, so repeated short waits do not pile up as pending
// requests.
PipeResult DeviceEndpointClient::EventWait(DWORD timeoutMs) { return Call(Simple(FrameKind::EventWait), timeoutMs); }

PipeResult DeviceEndpointClient::ResetPipe(std::uint32_t pipe, DWORD timeoutMs)
{
    return Call(Simple(FrameKind::ResetPipe, pipe), timeoutMs);
}

// Names a pipe instead of a request id, and settles no other local request itself: transfers
// pending on the pipe wait for their own completions.
PipeResult DeviceEndpointClient::CancelPipe(std::uint32_t pipe, DWORD timeoutMs)
{
    return Call(Simple(FrameKind::CancelPipe, pipe), timeoutMs);
}

}  // namespace platform::devices
