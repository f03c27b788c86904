#pragma once

// Internal: the Unix-domain stream sockets COM peers talk over. Frames are
// a u32 little-endian length and that many bytes; a frame longer than
// kMaxFrameBytes is malformed.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::com::marshal {

constexpr std::uint32_t kMaxFrameBytes = 64u << 20;

// A listening socket bound at path (an old file there is replaced); -1
// with errno set on failure. The file's inode is handed back so that the
// owner removes only its own file.
int ListenAt(const std::string& path, std::uint64_t& inode);
// Removes the socket file when it is still the one bound with that inode.
void RemoveEndpointFile(const std::string& path, std::uint64_t inode);
// A connected socket, or -1 (nothing listens there, or a dead process's
// file is left over).
int ConnectTo(const std::string& path);
// The process at the other end (its id; 0 when unknown).
std::uint32_t PeerProcessId(int fd);

// Whole writes and reads; false when the connection failed or closed.
bool SendAll(int fd, const std::uint8_t* data, size_t size);
// One frame's body; false on a closed connection or a malformed length.
bool ReceiveFrame(int fd, std::vector<std::uint8_t>& body);

enum class FrameRead { Frame, Closed, TimedOut };
// The same without blocking past the deadline (a frame begun and not
// finished by then leaves the stream unusable).
FrameRead ReceiveFrameBy(int fd, std::vector<std::uint8_t>& body, std::chrono::steady_clock::time_point deadline);

}  // namespace platform::com::marshal
