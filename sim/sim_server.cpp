/*
 * Runs a simulated device behind a listening socket with one thread that polls a wake descriptor,
 * the listener and the client connections. Frames are assembled into messages, and Handle passes
 * each to the device. The device reports completions through a sink into the outbox, from which
 * the server thread sends them to the right client. Only the outbox, under its mutex, and a few
 * atomics are shared between threads while it runs; the connections belong to the server thread.
 * Start sets up the descriptors and the sink before the thread, and Stop joins the thread before
 * taking them down.
 */
#include "sim/sim_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/devices/wire/message_assembler.h"
#include "platform/devices/wire/seqpacket.h"

namespace sim {

namespace {

namespace wire = platform::devices::wire;
using wire::FrameKind;
using wire::MessageAssembler;
using wire::UniqueFd;
using wire::WireMessage;

// How long one frame may wait for room in a client's socket buffer before
// the client counts as gone.
constexpr std::chrono::milliseconds kSendWait{2000};
// Frames taken from one connection before the others get their turn. A
// turn also ends with each whole message: whether another one waits the
// next poll tells, which spares a read that finds nothing after every
// request.
constexpr int kFramesPerTurn = 64;

DWORD Win32ErrorOfErrno(int error)
{
    switch (error) {
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EADDRINUSE: return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    default: return ERROR_GEN_FAILURE;
    }
}

// The server whose thread is running here, if any.
thread_local const void* t_servingThread = nullptr;

// One client's state. A failure only sets broken; Run removes the connection at the end of the
// round, so references held by the code in between stay valid.
struct ServerConnection {
    UniqueFd fd;
    MessageAssembler assembler{MessageAssembler::Direction::ToServer};
    bool opened = false;
    // Meaningful only once opened is true.
    ConnectionId device = 0;
    // Ids handed to the device and not yet answered; they expose a repeated id.
    std::set<RequestId> pending;
    bool broken = false;
};

}  // namespace

struct SimServer::Impl {
    SimulatedDevice& device;
    std::string endpoint;
    UniqueFd listener;
    UniqueFd wake;
    std::thread thread;
    std::atomic<bool> stop{false};
    // Atomic because RefusedFrames may be called from another thread while the server counts.
    std::atomic<std::size_t> refused{0};
    // Not guarded by a lock, so Start and Stop must not run at the same time.
    bool started = false;

    // Guards the outbox: the device's completions waiting for the server thread. Taken by the device's sink while
    // the device's own lock is held; nothing else is taken under it.
    platform::Mutex outboxMutex;
    std::deque<PipeCompletion> outbox J82_GUARDED_BY(outboxMutex);

    // Owned by the server thread.
    std::vector<std::unique_ptr<ServerConnection>> connections;
    std::vector<std::uint8_t> scratch;
    // Points into connections, whose unique_ptr elements keep their addresses when the vector
    // grows. Close erases the entry before the connection is destroyed.
    std::map<ConnectionId, ServerConnection*> byDevice;

    Impl(SimulatedDevice& d, std::string e) : device(d), endpoint(std::move(e)) {}

    void Post(PipeCompletion&& completion)
    {
        {
            platform::MutexLock lock(outboxMutex);
            outbox.push_back(std::move(completion));
        }
        // The server's own thread drains the outbox after every request; only
        // completions raised by other threads need to wake it.
        if (t_servingThread != this) Wake();
    }

    void Wake()
    {
        // The eventfd adds up its writes, so several wakes merge into one readable event. A write
        // that fails because the counter is full loses nothing, as the descriptor is readable
        // already.
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake.Get(), &one, sizeof one);
    }

    // Sends one result as one or more frames. A failed or timed-out frame marks the connection
    // broken, since the client would be left with part of a message.
    void Send(ServerConnection& c, RequestId id, const PipeResult& result)
    {
        if (c.broken) return;
        const bool sent = wire::ForEachCompletionFrame(
            id, result.error, result.transferred, result.data, scratch, [&](std::span<const std::uint8_t> frame) {
                // A stopping server gives up on a client that does not read.
                return !stop.load() && wire::SendFrame(c.fd.Get(), frame, kSendWait) == wire::SendOutcome::Sent;
            });
        if (!sent) c.broken = true;
    }

    void DrainOutbox()
    {
        std::deque<PipeCompletion> ready;
        {
            platform::MutexLock lock(outboxMutex);
            // Swapped out so that the mutex is not held during sends, which may wait up to 2
            // seconds per frame while the device needs Post.
            ready.swap(outbox);
        }
        for (PipeCompletion& completion : ready) {
            const auto it = byDevice.find(completion.connection);
            // The client has left since the request was made; its result is dropped.
            if (it == byDevice.end()) continue;
            it->second->pending.erase(completion.request);
            Send(*it->second, completion.request, completion.result);
        }
    }

    void Refuse(ServerConnection& c, RequestId id)
    {
        ++refused;
        Send(c, id, PipeResult{ERROR_INVALID_PARAMETER});
    }

    // Open is answered here directly. Other kinds go to the device, and their answers come back
    // through the outbox, either during the call or later from another thread.
    void Handle(ServerConnection& c, WireMessage& m)
    {
        if (m.kind == FrameKind::Open) {
            if (c.opened) return Refuse(c, m.requestId);
            // The connection stays unopened but usable, so the client may send another Open.
            if (m.version != wire::kProtocolVersion) return Send(c, m.requestId, PipeResult{ERROR_NOT_SUPPORTED});
            ConnectionId id = 0;
            const DWORD error = device.Connect(id);
            if (error == ERROR_SUCCESS) {
                c.opened = true;
                c.device = id;
                byDevice[id] = &c;
            }
            return Send(c, m.requestId, PipeResult{error});
        }
        if (!c.opened) return Send(c, m.requestId, PipeResult{ERROR_INVALID_HANDLE});
        if (!c.pending.insert(m.requestId).second) return Refuse(c, m.requestId);
        switch (m.kind) {
        case FrameKind::BulkOut: device.BulkOut(c.device, m.requestId, m.data); break;
        case FrameKind::BulkIn: device.BulkIn(c.device, m.requestId, m.length); break;
        case FrameKind::VendorRequest: device.VendorRequest(c.device, m.requestId, m.setup, m.data); break;
        case FrameKind::EventWait: device.EventWait(c.device, m.requestId); break;
        case FrameKind::ResetPipe: device.ResetPipe(c.device, m.requestId, m.pipe); break;
        case FrameKind::CancelPipe: device.CancelPipe(c.device, m.requestId, m.pipe); break;
        case FrameKind::Cancel: device.CancelRequest(c.device, m.requestId, m.target); break;
        // The device never saw this id, so no completion would remove it from pending.
        default: c.pending.erase(m.requestId); return Refuse(c, m.requestId);
        }
        DrainOutbox();
    }

    // Reads until a message has been dealt with, the socket is empty or the turn is used up. A
    // message of 200 frames takes four turns: 64 + 64 + 64 + 8.
    void ReadFrom(ServerConnection& c, std::vector<std::uint8_t>& buffer)
    {
        for (int i = 0; i < kFramesPerTurn && !c.broken; ++i) {
            bool truncated = false;
            std::size_t size = 0;
            const auto outcome = wire::ReceiveFrame(c.fd.Get(), buffer, size, truncated);
            if (outcome == wire::ReceiveOutcome::WouldBlock) return;
            if (outcome == wire::ReceiveOutcome::Closed) {
                c.broken = true;
                return;
            }
            auto result = c.assembler.Feed(std::span<const std::uint8_t>(buffer).first(size), truncated);
            // An abandoned message is answered first, because the same frame can also carry an
            // outcome of its own.
            if (result.abandonedId) Refuse(c, *result.abandonedId);
            switch (result.outcome) {
            case MessageAssembler::Outcome::Incomplete: continue;
            case MessageAssembler::Outcome::Complete: Handle(c, result.message); return;
            case MessageAssembler::Outcome::Refused: Refuse(c, result.refusedId); return;
            // This outcome is not answered to the client; it is counted and the connection
            // dropped.
            case MessageAssembler::Outcome::Broken:
                ++refused;
                c.broken = true;
                return;
            }
        }
    }

    void Accept()
    {
        for (;;) {
            UniqueFd fd(::accept4(listener.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
            if (!fd.Valid()) return;
            wire::SizeSocketBuffers(fd.Get());
            auto c = std::make_unique<ServerConnection>();
            c->fd = std::move(fd);
            connections.push_back(std::move(c));
        }
    }

    void Close(ServerConnection& c)
    {
        if (c.opened) {
            // Completions the device still raises for this connection find no entry in byDevice
            // and are discarded by DrainOutbox.
            device.Disconnect(c.device);
            byDevice.erase(c.device);
        }
        c.fd.Reset();
    }

    void Run()
    {
        t_servingThread = this;
        std::vector<std::uint8_t> buffer(wire::kMaxFrameSize);
        std::vector<pollfd> polls;
        while (!stop.load()) {
            polls.clear();
            polls.push_back(pollfd{wake.Get(), POLLIN, 0});
            polls.push_back(pollfd{listener.Get(), POLLIN, 0});
            // Keeps the order of connections: connections[i] is polls[i + 2], after the wake
            // descriptor and the listener.
            for (const auto& c : connections) polls.push_back(pollfd{c->fd.Get(), POLLIN, 0});
            if (::poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR) break;
            if (polls[0].revents != 0) {
                std::uint64_t count = 0;
                // The counter is reset before the outbox is drained. In the opposite order, a
                // completion posted between the two steps would lose its wake and wait for some
                // unrelated event.
                [[maybe_unused]] const ssize_t n = ::read(wake.Get(), &count, sizeof count);
            }
            DrainOutbox();
            // Connections accepted now are polled from the next round on.
            const std::size_t polled = polls.size() - 2;
            for (std::size_t i = 0; i < polled; ++i) {
                ServerConnection& c = *connections[i];
                // Hang-ups and errors also go through ReadFrom, which learns from the receive call
                // that the peer has closed.
                if ((polls[i + 2].revents & (POLLIN | POLLHUP | POLLERR)) != 0) ReadFrom(c, buffer);
            }
            if (polls[1].revents != 0) Accept();
            // Done last, since erasing earlier would shift the indexes shared with polls.
            for (auto it = connections.begin(); it != connections.end();) {
                if ((*it)->broken) {
                    Close(**it);
                    it = connections.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& c : connections) Close(*c);
        connections.clear();
        byDevice.clear();
    }
};

SimServer::SimServer(SimulatedDevice& device, std::string endpoint)
    : m_impl(std::make_unique<Impl>(device, std::move(endpoint)))
{
}

SimServer::~SimServer() { Stop(); }

const std::string& SimServer::Endpoint() const { return m_impl->endpoint; }

std::size_t SimServer::RefusedFrames() const { return m_impl->refused.load(); }

DWORD SimServer::Start()
{
    Impl& s = *m_impl;
    if (s.started) return ERROR_ALREADY_EXISTS;
    if (!wire::FitsSocketAddress(s.endpoint)) return ERROR_INVALID_NAME;
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(s.endpoint).parent_path();
    // The error is not checked here: if the folder could not be made, binding fails below and
    // reports it.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the path counts as a file in the way and
    // is left alone.
    if (::lstat(s.endpoint.c_str(), &info) == 0) {
        if (!S_ISSOCK(info.st_mode)) return ERROR_ALREADY_EXISTS;
        // A successful connect proves that another server is listening; the probe connection
        // closes again at once.
        if (wire::ConnectTo(s.endpoint).Valid()) return ERROR_ALREADY_EXISTS;
        ::unlink(s.endpoint.c_str());
    }
    s.listener = wire::ListenAt(s.endpoint);
    if (!s.listener.Valid()) return Win32ErrorOfErrno(errno);
    s.wake = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!s.wake.Valid()) {
        // Taken before the clean-up, whose system calls may change errno.
        const DWORD error = Win32ErrorOfErrno(errno);
        s.listener.Reset();
        ::unlink(s.endpoint.c_str());
        return error;
    }
    // Reset so that the server can be started again after Stop.
    s.stop = false;
    // Installed after the wake descriptor exists, which Post needs, and before the thread that can
    // send requests to the device.
    s.device.SetCompletionSink([impl = m_impl.get()](PipeCompletion&& c) { impl->Post(std::move(c)); });
    s.thread = std::thread([impl = m_impl.get()] { impl->Run(); });
    s.started = true;
    return ERROR_SUCCESS;
}

void SimServer::Stop()
{
    Impl& s = *m_impl;
    if (!s.started) return;
    // Set before the wake, so the thread sees it when poll returns. Send checks it before each
    // frame, so a slow client delays the join by no more than the current wait.
    s.stop = true;
    s.Wake();
    s.thread.join();
    // Removed before the wake descriptor closes, because completions from other threads write to
    // it through Post.
    s.device.SetCompletionSink({});
    s.listener.Reset();
    s.wake.Reset();
    ::unlink(s.endpoint.c_str());
    {
        platform::MutexLock lock(s.outboxMutex);
        // Completions left from this run must not reach the clients of a later one.
        s.outbox.clear();
    }
    s.started = false;
}

}  // namespace sim
