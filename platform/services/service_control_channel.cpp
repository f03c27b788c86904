/*
 * Carries one control request from a sender to a service's process over a local socket and brings
 * a 4-byte result back. Both sides compute the same socket address from the system root and the
 * service name, so no address has to be exchanged. The sender connects, checks the peer, sends one
 * frame and waits; the listener accepts, checks the sender's user, decodes the frame and later
 * answers on the same connection. A connection returned by Accept stays open until it is passed to
 * Answer, which closes it.
 */
#include "platform/services/service_control_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/base/clock.h"
#include "platform/base/system_root.h"
#include "platform/base/wide_string.h"

namespace platform::services {

namespace {

// Bound of the wait for the handler's answer, as the service manager of
// Windows waits for a service's handler.
constexpr DWORD kAnswerTimeoutMs = 30000;
// Bound of the wait for the request once a sender connected.
constexpr DWORD kRequestTimeoutMs = 5000;

void PutControlLe32(std::vector<BYTE>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

std::uint32_t GetControlLe32(const BYTE* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// 64-bit FNV-1a; the multiplication wraps, as unsigned arithmetic does. Sender and listener hash
// in separate processes, so the result must depend on the bytes alone.
std::uint64_t EndpointNameHash(const std::string& text)
{
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

socklen_t EndpointAddress(const std::u16string& serviceName, sockaddr_un& address)
{
    char name[64];
    // Hashing gives a fixed 45 characters however long the root and the name are, which fits both
    // this buffer and sun_path. Folding the case lets every casing of a service name reach one
    // endpoint.
    const int n = std::snprintf(name, sizeof name, "j82-service-%016llx-%016llx",
                                static_cast<unsigned long long>(EndpointNameHash(SystemRoot())),
                                static_cast<unsigned long long>(EndpointNameHash(Utf16ToUtf8(FoldCase(serviceName)))));
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    address.sun_path[0] = 0;  // abstract: no file, gone with its process
    std::memcpy(address.sun_path + 1, name, static_cast<size_t>(n));
    // Every byte counted here belongs to an abstract name, so the length must end with the text.
    // Passing the size of the whole structure would name a different endpoint.
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + static_cast<size_t>(n));
}

// Returns the ready events, or 0 on timeout or error. The deadline is fixed before the loop, so a
// signal that interrupts the wait does not extend it.
int PollControlSocket(int fd, short events, DWORD ms)
{
    const auto deadline = DeadlineAfter(ms);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        // The cast to milliseconds cuts off the fraction, so one is added: with 0.4 ms left it
        // waits 1 ms and not 0. Past the deadline, poll still looks once without waiting.
        const int rc = poll(&p, 1, left.count() < 0 ? 0 : static_cast<int>(left.count()) + 1);
        if (rc < 0 && errno == EINTR) continue;
        return rc > 0 ? p.revents : 0;
    }
}

// A connected socket to the service's endpoint; -1 when nobody listens.
int ConnectControlEndpoint(const std::u16string& serviceName)
{
    // SOCK_SEQPACKET keeps message boundaries, so one send matches one recv and neither side has
    // to reassemble a frame.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    const socklen_t length = EndpointAddress(serviceName, address);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::vector<BYTE> EncodeControlRequest(const ControlRequest& request)
{
    std::vector<BYTE> out;
    out.reserve(kControlRequestHeaderSize + request.eventData.size());
    PutControlLe32(out, request.control);
    PutControlLe32(out, request.eventType);
    PutControlLe32(out, static_cast<std::uint32_t>(request.eventData.size()));
    out.insert(out.end(), request.eventData.begin(), request.eventData.end());
    return out;
}

bool DecodeControlRequest(const BYTE* bytes, size_t size, ControlRequest& request)
{
    if (size < kControlRequestHeaderSize) return false;
    const std::uint32_t length = GetControlLe32(bytes + 8);
    // The stated length must match the bytes that arrived: a 15-byte frame must say 3. The size
    // check above keeps the subtraction from wrapping, and request is not changed until both
    // checks pass.
    if (length > kMaxControlEventData || length != size - kControlRequestHeaderSize) return false;
    request.control = GetControlLe32(bytes);
    request.eventType = GetControlLe32(bytes + 4);
    request.eventData.assign(bytes + kControlRequestHeaderSize, bytes + size);
    return true;
}

namespace {

// The process id comes from the kernel and not from anything the peer sends.
bool ControlPeerIs(int fd, std::uint32_t expectedPid)
{
    if (expectedPid == 0) return true;
    ucred peer{};
    socklen_t peerLength = sizeof peer;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) == 0 &&
           static_cast<std::uint32_t>(peer.pid) == expectedPid;
}

}  // namespace

DeliveryResult DeliverControl(const std::u16string& serviceName, std::uint32_t expectedPid,
                              const ControlRequest& request, DWORD& answer)
{
    const int fd = ConnectControlEndpoint(serviceName);
    if (fd < 0) return DeliveryResult::NoEndpoint;
    if (!ControlPeerIs(fd, expectedPid)) {
        close(fd);
        return DeliveryResult::WrongPeer;
    }
    const std::vector<BYTE> frame = EncodeControlRequest(request);
    // Stays the result for a failed send, a closed connection or a short reply as well as for a
    // real timeout. The caller's answer is written only together with Answered.
    DeliveryResult result = DeliveryResult::TimedOut;
    if (send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size()) &&
        (PollControlSocket(fd, POLLIN, kAnswerTimeoutMs) & POLLIN) != 0) {
        BYTE reply[kControlAnswerSize];
        if (recv(fd, reply, sizeof reply, 0) == static_cast<ssize_t>(sizeof reply)) {
            answer = GetControlLe32(reply);
            result = DeliveryResult::Answered;
        }
    }
    close(fd);
    return result;
}

// Connects and closes without sending. The listener's Accept then reads an end of stream and
// returns -1 without waiting out its time limit.
bool ControlEndpointListens(const std::u16string& serviceName, std::uint32_t expectedPid)
{
    const int fd = ConnectControlEndpoint(serviceName);
    if (fd < 0) return false;
    const bool ours = ControlPeerIs(fd, expectedPid);
    close(fd);
    return ours;
}

std::unique_ptr<ControlEndpoint> ControlEndpoint::Listen(const std::u16string& serviceName)
{
    // Non-blocking, so that Accept returns at once if no connection is waiting.
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return nullptr;
    sockaddr_un address{};
    const socklen_t length = EndpointAddress(serviceName, address);
    // An abstract name can be bound by one socket at a time, so a second listener for the same
    // service fails here.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 8) != 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<ControlEndpoint>(new ControlEndpoint(fd));
}

ControlEndpoint::~ControlEndpoint() { close(m_listener); }

int ControlEndpoint::Accept(ControlRequest& request)
{
    const int connection = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return -1;
    // Controls come from the user the service runs as (or the superuser),
    // as only the service manager may send them on Windows.
    ucred peer{};
    socklen_t peerLength = sizeof peer;
    if (getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 ||
        (peer.uid != getuid() && peer.uid != 0)) {
        close(connection);
        return -1;
    }
    // Holds the largest valid frame, 12 + 4096 = 4108 bytes. A longer message is cut by recv and
    // then refused by DecodeControlRequest, because its stated length does not fit.
    BYTE frame[kControlRequestHeaderSize + kMaxControlEventData];
    if ((PollControlSocket(connection, POLLIN, kRequestTimeoutMs) & POLLIN) != 0) {
        const ssize_t got = recv(connection, frame, sizeof frame, 0);
        if (got > 0 && DecodeControlRequest(frame, static_cast<size_t>(got), request)) return connection;
    }
    close(connection);
    return -1;
}

// Ends the exchange that Accept began and closes the connection even if the send fails.
// MSG_NOSIGNAL keeps a sender that gave up waiting from raising SIGPIPE in the service.
void ControlEndpoint::Answer(int connection, DWORD result)
{
    std::vector<BYTE> reply;
    PutControlLe32(reply, result);
    send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
    close(connection);
}

}  // namespace platform::services
