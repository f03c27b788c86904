#include "tools/j82-bench/plain_copy.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace j82bench {

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool SendAll(int fd, const std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool ReceiveAll(int fd, std::uint8_t* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace

double MemcpyChunks(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& chunkSizes,
                    std::vector<std::uint8_t>& buffer)
{
    const auto start = std::chrono::steady_clock::now();
    std::size_t at = 0;
    for (const std::size_t size : chunkSizes) {
        std::memcpy(buffer.data(), bytes.data() + at, size);
        at += size;
        // The copy is the work measured: keep the compiler from dropping it.
        asm volatile("" : : "r"(buffer.data()) : "memory");
    }
    return SecondsSince(start);
}

double SocketChunks(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& chunkSizes,
                    std::vector<std::uint8_t>& buffer, std::string& error)
{
    int fds[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        error = std::string("socketpair: ") + std::strerror(errno);
        return -1;
    }
    bool sent = true;
    bool received = true;
    const auto start = std::chrono::steady_clock::now();
    std::thread writer([&] {
        std::size_t at = 0;
        for (const std::size_t size : chunkSizes) {
            if (!SendAll(fds[0], bytes.data() + at, size)) {
                sent = false;
                break;
            }
            at += size;
        }
        shutdown(fds[0], SHUT_WR);
    });
    for (const std::size_t size : chunkSizes) {
        if (!ReceiveAll(fds[1], buffer.data(), size)) {
            received = false;
            break;
        }
    }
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
