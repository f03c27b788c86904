/*
 * Opens Unix-domain sockets that keep frame boundaries and moves single frames over them. ListenAt
 * and ConnectTo share FillAddress and return an invalid UniqueFd with errno set on failure.
 * SendFrame and ReceiveFrame take a plain descriptor and leave its ownership with the caller; both
 * use non-blocking calls, and only SendFrame waits, in poll.
 */
#include "platform/devices/wire/seqpacket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform::devices::wire {

namespace {

// The socket buffers hold several whole frames.
constexpr int kSocketBufferBytes = 512 * 1024;

bool FillAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (!FitsSocketAddress(path)) {
        errno = ENAMETOOLONG;
        return false;
    }
    // The extra byte copies the terminator; FitsSocketAddress has made sure there is room for it.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

void UniqueFd::Reset()
{
    if (m_fd >= 0) ::close(m_fd);
    // Marking the descriptor empty keeps a later Reset or the destructor from closing a reused
    // number.
    m_fd = -1;
}

void SizeSocketBuffers(int fd)
{
    const int size = kSocketBufferBytes;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

bool FitsSocketAddress(const std::string& path)
{
    // The strict comparison leaves room for the terminator, and an embedded zero byte would cut
    // the path short.
    return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path) && path.find('\0') == std::string::npos;
}

UniqueFd ListenAt(const std::string& path)
{
    sockaddr_un address;
    if (!FillAddress(path, address)) return UniqueFd();
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.Valid()) return fd;
    // bind fails if the path already exists, and closing the socket does not remove it, so the
    // caller must clear a leftover file first.
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), 16) != 0) {
        // close may change errno, so the error of bind or listen is put back for the caller.
        const int saved = errno;
        fd.Reset();
        errno = saved;
    }
    return fd;
}

UniqueFd ConnectTo(const std::string& path)
{
    sockaddr_un address;
    if (!FillAddress(path, address)) return UniqueFd();
    UniqueFd fd(::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) return fd;
    SizeSocketBuffers(fd.Get());
    int rc;
    do {
        rc = ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int saved = errno;
        fd.Reset();
        errno = saved;
    }
    return fd;
}

SendOutcome SendFrame(int fd, std::span<const std::uint8_t> frame, std::chrono::milliseconds wait)
{
    // The deadline is fixed once, so interrupted calls and repeated waits share the same time
    // budget.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; MSG_DONTWAIT keeps a
        // blocking socket from waiting past the deadline.
        const ssize_t n = ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == static_cast<ssize_t>(frame.size())) return SendOutcome::Sent;
        if (n >= 0) return SendOutcome::Failed;  // a datagram is never sent in part
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return SendOutcome::Failed;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return SendOutcome::Failed;
        // The result of poll is not needed: the loop tries to send again in any case, so even a
        // timeout gets one last attempt.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
    }
}

ReceiveOutcome ReceiveFrame(int fd, std::span<std::uint8_t> buffer, std::size_t& size, bool& truncated)
{
    for (;;) {
        iovec io{buffer.data(), buffer.size()};
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        // recvmsg is used because msg_flags tells whether the datagram was cut. size and truncated
        // are set only when the outcome is Frame.
        const ssize_t n = ::recvmsg(fd, &header, MSG_DONTWAIT);
        if (n > 0) {
            size = static_cast<std::size_t>(n);
            truncated = (header.msg_flags & MSG_TRUNC) != 0;
            return ReceiveOutcome::Frame;
        }
        if (n == 0) return ReceiveOutcome::Closed;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return ReceiveOutcome::WouldBlock;
        return ReceiveOutcome::Closed;
    }
}

}  // namespace platform::devices::wire
