/*
 * Times two plain ways of moving the chunks a layer delivered, as floors for its own figure:
 * memcpy into one buffer, and a socket pair with a writer thread. Both replay the same ChunkSample
 * in its recorded order, and the caller's buffer must hold the largest chunk, since each one is
 * written to its start. The socket copy depends on sender and receiver cutting a chunk into the
 * same messages.
 */
#include "tools/j82-bench/plain_copy.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/devices/wire/frame_layout.h"
#include "platform/devices/wire/seqpacket.h"

namespace j82bench {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One chunk as the wire carries data: messages of at most one frame's data.
bool SendChunk(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const std::size_t part = std::min(size, platform::devices::wire::kMaxDataPerFrame);
        // Without MSG_NOSIGNAL, a reader that has shut down would raise SIGPIPE and end the
        // process instead of failing the send.
        const ssize_t sent = send(fd, data, part, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent != static_cast<ssize_t>(part)) return false;
        data += part;
        size -= part;
    }
    return true;
}

bool ReceiveChunk(int fd, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        // Cut exactly as in SendChunk, because a SOCK_SEQPACKET receive returns one message: a
        // chunk of two and a half frames is three receives, the last of half a frame.
        const std::size_t part = std::min(size, platform::devices::wire::kMaxDataPerFrame);
        const ssize_t got = recv(fd, data, part, 0);
        if (got < 0 && errno == EINTR) continue;
        // Also ends the wait when the writer has stopped, as the 0 of a closed stream never equals
        // `part`.
        if (got != static_cast<ssize_t>(part)) return false;
        data += part;
        size -= part;
    }
    return true;
}

}  // namespace

double MemcpyChunks(const ChunkSample& chunks, std::vector<std::uint8_t>& buffer)
{
    const auto start = std::chrono::steady_clock::now();
    chunks.Replay([&](const std::uint8_t* data, std::size_t size) {
        std::memcpy(buffer.data(), data, size);
        // The copy is the work measured: keep the compiler from dropping it.
        asm volatile("" : : "r"(buffer.data()) : "memory");
    });
    return SecondsSince(start);
}

double SocketChunks(const ChunkSample& chunks, std::vector<std::uint8_t>& buffer, std::string& error)
{
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::string("socketpair: ") + std::strerror(errno);
        return -1;
    }
    platform::devices::wire::SizeSocketBuffers(fds[0]);
    platform::devices::wire::SizeSocketBuffers(fds[1]);
    // No lock is needed: only the writer touches `sent` until the join, and only this thread
    // touches `received`.
    bool sent = true;
    bool received = true;
    const auto start = std::chrono::steady_clock::now();
    // Sending needs a thread of its own, because one thread doing both would block once the
    // socket's buffer is full.
    std::thread writer([&] {
        chunks.Replay([&](const std::uint8_t* data, std::size_t size) {
            // After a failure the rest go unsent.
            if (sent && !SendChunk(fds[0], data, size)) sent = false;
        });
        // Gives the reader an end of stream after a failed send, where it would otherwise wait for
        // the missing chunks.
        shutdown(fds[0], SHUT_WR);
    });
    for (const std::size_t size : chunks.Sizes()) {
        if (!ReceiveChunk(fds[1], buffer.data(), size)) {
            received = false;
            break;
        }
    }
    // Taken when the last chunk is in, so the shutdown and the join are not counted.
    const double seconds = SecondsSince(start);
    // A reader that stopped early lets the writer out of a full socket.
    shutdown(fds[1], SHUT_RDWR);
    writer.join();
    close(fds[0]);
    close(fds[1]);
    if (!sent || !received) {
        error = "the socket copy broke off";
        return -1;
    }
    return seconds;
}

}  // namespace j82bench
