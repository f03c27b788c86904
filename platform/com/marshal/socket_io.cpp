/*
 * Carries length-prefixed frames over Unix-domain stream sockets and makes, connects and removes
 * the socket files. Both frame readers end in ReceiveExactlyBy, which alternates non-blocking
 * reads with poll so that a deadline holds across partial arrivals. ListenAt and
 * RemoveEndpointFile work as a pair: the inode returned by the first tells the second whether the
 * file is still the same one.
 */
#include "platform/com/marshal/socket_io.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/poll_timeout.h"

namespace platform::com::marshal {

namespace {

bool EndpointAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    // The name must leave room for its terminating zero: where sun_path has 108 bytes, 107 fit and
    // 108 are refused. An embedded zero would silently shorten the path.
    if (path.empty() || path.size() >= sizeof(address.sun_path) || path.find('\0') != std::string::npos) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

using Deadline = std::chrono::steady_clock::time_point;

// Whole reads that wait for the socket until the deadline between parts.
FrameRead ReceiveExactlyBy(int fd, std::uint8_t* data, size_t size, Deadline deadline)
{
    while (size > 0) {
        // MSG_DONTWAIT keeps recv from blocking, so the waiting happens in poll, where the
        // deadline applies. Bytes that are already there are taken even after the deadline.
        const ssize_t got = recv(fd, data, size, MSG_DONTWAIT);
        if (got > 0) {
            data += got;
            size -= static_cast<size_t>(got);
            continue;
        }
        if (got == 0) return FrameRead::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return FrameRead::Closed;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, platform::PollTimeoutUntil(deadline));
        if (ready < 0 && errno != EINTR) return FrameRead::Closed;
        // A zero from poll is not enough on its own; if the clock has not reached the deadline
        // yet, the loop tries again.
        if (ready == 0 && std::chrono::steady_clock::now() >= deadline) return FrameRead::TimedOut;
    }
    return FrameRead::Frame;
}

std::uint32_t FrameLength(const std::uint8_t (&header)[4])
{
    // Built byte by byte, so the host's byte order does not matter: 2C 01 00 00 gives 44 + 1 * 256
    // = 300. The casts keep the top byte from being shifted into an int's sign bit.
    return static_cast<std::uint32_t>(header[0]) | (static_cast<std::uint32_t>(header[1]) << 8) |
           (static_cast<std::uint32_t>(header[2]) << 16) | (static_cast<std::uint32_t>(header[3]) << 24);
}

// The buffer grows with what really arrives, not with what was announced.
constexpr size_t kReceiveChunk = 1u << 20;

}  // namespace

FrameRead ReceiveFrameBy(int fd, std::vector<std::uint8_t>& body, Deadline deadline)
{
    std::uint8_t header[4];
    if (FrameRead got = ReceiveExactlyBy(fd, header, sizeof(header), deadline); got != FrameRead::Frame) return got;
    const std::uint32_t length = FrameLength(header);
    // An empty frame counts as malformed too. Nothing of the body has been consumed, so the stream
    // cannot be used for further frames.
    if (length == 0 || length > kMaxFrameBytes) return FrameRead::Closed;
    body.clear();
    while (body.size() < length) {
        const size_t have = body.size();
        // A frame of 2.5 MiB is read as 1, 1 and 0.5 MiB. A peer that announces 64 MiB and sends
        // no more costs one chunk.
        const size_t next = std::min<size_t>(length - have, kReceiveChunk);
        body.resize(have + next);
        if (FrameRead got = ReceiveExactlyBy(fd, body.data() + have, next, deadline); got != FrameRead::Frame) {
            return got;
        }
    }
    return FrameRead::Frame;
}

int ListenAt(const std::string& path, std::uint64_t& inode)
{
    sockaddr_un address;
    if (!EndpointAddress(path, address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // bind fails on an existing path, even when the process that made the file is gone, so the old
    // file goes first.
    unlink(path.c_str());
    struct stat info {};
    // The order matters: bind creates the file, and stat can read its inode only after that.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 64) != 0 ||
        stat(path.c_str(), &info) != 0) {
        // close may change errno, and the caller is promised the error of the step that failed.
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    inode = info.st_ino;
    return fd;
}

void RemoveEndpointFile(const std::string& path, std::uint64_t inode)
{
    struct stat info {};
    // If a second server has replaced the file, the inode differs and the first server's cleanup
    // leaves the new file in place.
    if (stat(path.c_str(), &info) == 0 && info.st_ino == inode) unlink(path.c_str());
}

int ConnectTo(const std::string& path)
{
    sockaddr_un address;
    if (!EndpointAddress(path, address)) return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    for (;;) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
        if (errno != EINTR) break;
    }
    close(fd);
    return -1;
}

std::uint32_t PeerProcessId(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return 0;
    return static_cast<std::uint32_t>(credentials.pid);
}

bool SendAll(int fd, const std::uint8_t* data, size_t size)
{
    while (size > 0) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE
        // that could end the process. send may take just part of the data, so the loop goes on
        // from there.
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool ReceiveFrame(int fd, std::vector<std::uint8_t>& body)
{
    return ReceiveFrameBy(fd, body, Deadline::max()) == FrameRead::Frame;
}

}  // namespace platform::com::marshal
