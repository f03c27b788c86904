#pragma once

// Small helpers over Unix-domain SOCK_SEQPACKET sockets: an owning file
// descriptor, sending one frame with a bounded wait, receiving one frame.
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::devices::wire {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    ~UniqueFd() { Reset(); }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset();
            m_fd = other.Release();
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset();

private:
    int m_fd = -1;
};

// Whether a socket path fits a Unix-domain address.
bool FitsSocketAddress(const std::string& path);

// A non-blocking listening socket bound to path, or an invalid fd with errno set.
UniqueFd ListenAt(const std::string& path);

// Gives a connected socket room for several whole frames each way.
void SizeSocketBuffers(int fd);

// A connected socket (blocking), or an invalid fd with errno set.
UniqueFd ConnectTo(const std::string& path);

enum class SendOutcome { Sent, Failed };

// Sends one frame; on a full socket buffer waits for room, at most `wait` of
// real time. Works on blocking and non-blocking sockets.
SendOutcome SendFrame(int fd, std::span<const std::uint8_t> frame, std::chrono::milliseconds wait);

enum class ReceiveOutcome { Frame, WouldBlock, Closed };

// Receives one frame into buffer (at most its size); size is the frame's
// size, and truncated tells that the datagram was larger than the buffer.
ReceiveOutcome ReceiveFrame(int fd, std::span<std::uint8_t> buffer, std::size_t& size, bool& truncated);

}  // namespace platform::devices::wire
