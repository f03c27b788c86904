/*
 * Turns pipe operations into wire messages and matches the server's answers to them by request id.
 * Start records a request in m_requests under m_mutex, then sends its frames under m_sendMutex. A
 * receiver thread reads the answers and passes each to Finish, which runs the request's callback
 * or stores the result for Wait. The blocking calls chain a start with Wait and cancel the request
 * on timeout. When the link drops, the receiver settles what is left with
 * ERROR_DEVICE_NOT_CONNECTED; Close joins the receiver and settles the rest with
 * ERROR_OPERATION_ABORTED.
 */
#include "sim/sim_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/win_errors.h"
#include "sim/wire/message_assembler.h"

namespace sim {

namespace {

using wire::FrameKind;
using wire::WireMessage;

// Wait's answer for an id that is unknown, already collected or served by a callback.
constexpr DWORD kErrorNotFound = 1168;
// How long a cancel waits for the server's answer before the client settles
// the request itself (the server answers at once unless it is wedged).
constexpr DWORD kCancelSettleMs = 10000;
// How long one frame may wait for room in the socket buffer.
constexpr std::chrono::milliseconds kSendWait{5000};

DWORD ConnectError(int error)
{
    // A missing path and a socket nobody listens on both look like an absent device to the caller.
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

template <typename Predicate>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD timeoutMs, Predicate done)
{
    // INFINITE is a marker, not a duration, so it must not reach the deadline calculation.
    if (timeoutMs == INFINITE) {
        cv.wait(lock, done);
        return true;
    }
    return cv.wait_until(lock, platform::DeadlineAfter(timeoutMs), done);
}

}  // namespace

// The client is handed out only after the server has accepted the Open message. On every failure
// path the pointer stays empty, and destroying the local object closes the socket and joins its
// receiver.
DWORD SimClient::Connect(const std::string& endpoint, std::unique_ptr<SimClient>& client, DWORD timeoutMs)
{
    client.reset();
    wire::UniqueFd fd = wire::ConnectTo(endpoint);
    if (!fd.Valid()) return ConnectError(errno);
    std::unique_ptr<SimClient> opened(new SimClient(std::move(fd)));
    WireMessage open;
    open.kind = FrameKind::Open;
    open.version = wire::kProtocolVersion;
    const Started started = opened->Start(std::move(open), {});
    if (started.error != 0) return started.error;
    const std::optional<PipeResult> answer = opened->Wait(started.id, timeoutMs);
    if (!answer) return ERROR_TIMEOUT;
    if (answer->error != 0) return answer->error;
    client = std::move(opened);
    return ERROR_SUCCESS;
}

SimClient::SimClient(wire::UniqueFd fd) : m_fd(std::move(fd))
{
    // Started in the constructor body, when all members are initialised, because the thread uses
    // them at once.
    m_receiver = std::thread([this] { Receive(); });
}

SimClient::~SimClient() { Close(); }

bool SimClient::Connected() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_linkUp && !m_closing;
}

// Gives a message its id, records it and sends it. Error 0 means only that the request is
// recorded: a failed send is still reported through the request's own result or callback, so
// callers have one place to look for it.
SimClient::Started SimClient::Start(WireMessage message, Callback callback)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing) return Started{0, ERROR_INVALID_HANDLE};
        if (!m_linkUp) return Started{0, ERROR_DEVICE_NOT_CONNECTED};
        message.requestId = m_nextId++;
        // Recorded before sending, since the answer may arrive before the send loop ends and
        // Finish drops ids it does not know. The link check under the same lock ensures that a
        // request is either refused here or seen by the receiver's final sweep.
        m_requests[message.requestId].callback = std::move(callback);
    }
    bool sent = true;
    {
        // Held for the whole message so that frames of two messages cannot mix. m_mutex is free
        // meanwhile, so answers can still be processed while a send waits for room.
        std::lock_guard<std::mutex> lock(m_sendMutex);
        for (const auto& frame : wire::EncodeFrames(message)) {
            if (wire::SendFrame(m_fd.Get(), frame, kSendWait) != wire::SendOutcome::Sent) {
                sent = false;
                break;
            }
        }
    }
    if (!sent) {
        // The link is gone: the receiver settles everything; make sure it
        // notices even when the socket still looks open.
        ::shutdown(m_fd.Get(), SHUT_RDWR);
    }
    return Started{message.requestId, 0};
}

SimClient::Started SimClient::StartBulkOut(std::span<const std::uint8_t> data, Callback callback)
{
    WireMessage m;
    m.kind = FrameKind::BulkOut;
    m.data.assign(data.begin(), data.end());
    return Start(std::move(m), std::move(callback));
}

SimClient::Started SimClient::StartBulkIn(std::uint32_t length, Callback callback)
{
    WireMessage m;
    m.kind = FrameKind::BulkIn;
    m.length = length;
    return Start(std::move(m), std::move(callback));
}

SimClient::Started SimClient::StartVendorRequest(const UsbRequestSetup& setup, std::span<const std::uint8_t> data,
                                                 Callback callback)
{
    // A 12-byte command block needs length 12; with length 10 the call returns
    // ERROR_INVALID_PARAMETER and nothing is sent or recorded.
    if (!setup.directionIn && data.size() != setup.length) return Started{0, ERROR_INVALID_PARAMETER};
    if (setup.directionIn && !data.empty()) return Started{0, ERROR_INVALID_PARAMETER};
    WireMessage m;
    m.kind = FrameKind::VendorRequest;
    m.setup = setup;
    m.data.assign(data.begin(), data.end());
    return Start(std::move(m), std::move(callback));
}

SimClient::Started SimClient::StartEventWait(Callback callback)
{
    WireMessage m;
    m.kind = FrameKind::EventWait;
    return Start(std::move(m), std::move(callback));
}

SimClient::Started SimClient::StartResetPipe(std::uint32_t pipe, Callback callback)
{
    WireMessage m;
    m.kind = FrameKind::ResetPipe;
    m.pipe = pipe;
    return Start(std::move(m), std::move(callback));
}

SimClient::Started SimClient::StartCancelPipe(std::uint32_t pipe, Callback callback)
{
    WireMessage m;
    m.kind = FrameKind::CancelPipe;
    m.pipe = pipe;
    return Start(std::move(m), std::move(callback));
}

// The caller must hold m_mutex. A missing id counts as settled because entries are erased once
// their callback has returned or Wait has taken the result.
bool SimClient::Settled(RequestId id) const
{
    const auto it = m_requests.find(id);
    return it == m_requests.end() || (it->second.done && !it->second.delivering);
}

// Hands over a result once and erases the entry. An empty optional means the time ran out and the
// request is still pending, so the caller must wait again or cancel it.
std::optional<PipeResult> SimClient::Wait(RequestId id, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    auto it = m_requests.find(id);
    if (it == m_requests.end() || it->second.callback) return PipeResult{kErrorNotFound};
    if (!WaitFor(m_changed, lock, timeoutMs, [&] { return Settled(id); })) return std::nullopt;
    // Looked up again because the lock was released while waiting: another Wait on the same id may
    // have taken the result, and this one then gets 1168.
    it = m_requests.find(id);
    if (it == m_requests.end()) return PipeResult{kErrorNotFound};
    PipeResult result = std::move(it->second.result);
    m_requests.erase(it);
    return result;
}

// On return the request has settled and its callback, if it has one, has finished. A result
// without a callback stays stored for Wait. A callback must not cancel its own request, as this
// would wait for that same callback to return.
void SimClient::Cancel(RequestId id)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto it = m_requests.find(id);
    if (it == m_requests.end()) return;
    if (it->second.done) {
        m_changed.wait(lock, [&] { return Settled(id); });
        return;
    }
    if (!m_linkUp) {
        Finish(lock, id, PipeResult{ERROR_OPERATION_ABORTED});
        return;
    }
    lock.unlock();
    WireMessage cancel;
    cancel.kind = FrameKind::Cancel;
    cancel.target = id;
    const Started started = Start(std::move(cancel), {});
    lock.lock();
    // The server completes the target before it answers the cancel, so once
    // the answer is in the target has completed too.
    if (started.error == 0) {
        WaitFor(m_changed, lock, kCancelSettleMs, [&] { return Settled(started.id) || !m_linkUp; });
        // Removes the cancel's own entry even when no answer came; Finish drops a late answer as
        // unknown.
        m_requests.erase(started.id);
    }
    // Reached unsettled when the cancel could not start, got no answer in time or lost the link.
    // If a callback is already running, Finish does nothing and the wait below covers it.
    if (!Settled(id)) Finish(lock, id, PipeResult{ERROR_OPERATION_ABORTED});
    m_changed.wait(lock, [&] { return Settled(id); });
}

void SimClient::CancelAll()
{
    std::vector<RequestId> ids;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Ids are copied first because Cancel locks m_mutex itself and changes the map.
        for (const auto& [id, request] : m_requests) {
            if (!request.done) ids.push_back(id);
        }
    }
    for (const RequestId id : ids) Cancel(id);
}

// Expects the lock held and returns with it held, but releases it around a callback, so callers
// must not rely on iterators across this call. The first completion wins: done is set before the
// lock is released, and later ones are dropped.
void SimClient::Finish(std::unique_lock<std::mutex>& lock, RequestId id, PipeResult result)
{
    const auto it = m_requests.find(id);
    if (it == m_requests.end() || it->second.done) return;  // late or unknown: dropped
    it->second.done = true;
    if (!it->second.callback) {
        it->second.result = std::move(result);
        m_changed.notify_all();
        return;
    }
    Callback callback = std::move(it->second.callback);
    it->second.delivering = true;
    // Unlocked so that the callback can start further requests; delivering keeps Cancel and Close
    // waiting until it has returned.
    lock.unlock();
    callback(id, std::move(result));
    lock.lock();
    m_requests.erase(id);
    m_changed.notify_all();
}

void SimClient::FinishAll(std::unique_lock<std::mutex>& lock, DWORD error)
{
    std::vector<RequestId> ids;
    for (const auto& [id, request] : m_requests) {
        if (!request.done) ids.push_back(id);
    }
    for (const RequestId id : ids) Finish(lock, id, PipeResult{error});
}

void SimClient::Receive()
{
    wire::MessageAssembler assembler(wire::MessageAssembler::Direction::ToClient);
    std::vector<std::uint8_t> buffer;
    for (;;) {
        pollfd p{m_fd.Get(), POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        bool truncated = false;
        const auto outcome = wire::ReceiveFrame(m_fd.Get(), buffer, wire::kMaxFrameSize, truncated);
        // Nothing to read after all, so poll again; the link is still up.
        if (outcome == wire::ReceiveOutcome::WouldBlock) continue;
        if (outcome == wire::ReceiveOutcome::Closed) break;
        auto result = assembler.Feed(buffer, truncated);
        if (result.outcome == wire::MessageAssembler::Outcome::Incomplete) continue;
        // Any message that is not whole and well formed ends the link, as its request could no
        // longer be matched reliably.
        if (result.outcome != wire::MessageAssembler::Outcome::Complete || result.abandonedId) break;
        PipeResult completion;
        completion.error = result.message.status;
        completion.transferred = result.message.transferred;
        completion.data = std::move(result.message.data);
        std::unique_lock<std::mutex> lock(m_mutex);
        Finish(lock, result.message.requestId, std::move(completion));
    }
    // The server went away (or sent what it must not): the device is gone
    // for this handle. Close settles the requests itself.
    std::unique_lock<std::mutex> lock(m_mutex);
    // Cleared before the sweep, so Start refuses new requests while FinishAll releases the lock
    // for callbacks.
    m_linkUp = false;
    if (!m_closing) FinishAll(lock, ERROR_DEVICE_NOT_CONNECTED);
    m_changed.notify_all();
}

// Must not run inside a callback on the receiver thread, which cannot join itself. Later calls
// return at once.
void SimClient::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closing) return;
        m_closing = true;
    }
    // Shutting the socket down wakes the receiver from its endless poll; the descriptor stays
    // valid until the thread has been joined.
    if (m_fd.Valid()) ::shutdown(m_fd.Get(), SHUT_RDWR);
    if (m_receiver.joinable()) m_receiver.join();
    std::unique_lock<std::mutex> lock(m_mutex);
    FinishAll(lock, ERROR_OPERATION_ABORTED);
    // With the receiver joined, a callback still running belongs to another thread's Cancel, and
    // it must end before the members go away.
    m_changed.wait(lock, [&] {
        for (const auto& [id, request] : m_requests) {
            if (request.delivering) return false;
        }
        return true;
    });
}

PipeResult SimClient::Call(Started started, DWORD timeoutMs)
{
    if (started.error != 0) return PipeResult{started.error};
    if (std::optional<PipeResult> result = Wait(started.id, timeoutMs)) return std::move(*result);
    Cancel(started.id);
    // Collects what Cancel left behind. If the real answer won the race, say a read that completed
    // just after the deadline, its data is returned; only an aborted request becomes WAIT_TIMEOUT.
    std::optional<PipeResult> settled = Wait(started.id, 0);
    if (settled && settled->error != ERROR_OPERATION_ABORTED) return std::move(*settled);
    return PipeResult{WAIT_TIMEOUT};
}

PipeResult SimClient::BulkOut(std::span<const std::uint8_t> data, DWORD timeoutMs)
{
    return Call(StartBulkOut(data), timeoutMs);
}

PipeResult SimClient::BulkIn(std::uint32_t length, DWORD timeoutMs) { return Call(StartBulkIn(length), timeoutMs); }

PipeResult SimClient::VendorRequest(const UsbRequestSetup& setup, std::span<const std::uint8_t> data,
                                    DWORD timeoutMs)
{
    return Call(StartVendorRequest(setup, data), timeoutMs);
}

PipeResult SimClient::EventWait(DWORD timeoutMs) { return Call(StartEventWait(), timeoutMs); }

PipeResult SimClient::ResetPipe(std::uint32_t pipe, DWORD timeoutMs) { return Call(StartResetPipe(pipe), timeoutMs); }

PipeResult SimClient::CancelPipe(std::uint32_t pipe, DWORD timeoutMs)
{
    return Call(StartCancelPipe(pipe), timeoutMs);
}

}  // namespace sim
