#pragma once

// Plain copies of the bytes a batch delivered, chunk by chunk with the
// batch's own chunk sizes into a buffer of the driver run's size: the floor
// the driver's Read loop is set against.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace j82bench {

// Seconds to copy every chunk from `bytes` into the buffer with memcpy.
double MemcpyChunks(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& chunkSizes,
                    std::vector<std::uint8_t>& buffer);

// Seconds to send every chunk from a writer thread through a Unix-domain
// packet socket pair as the simulator's wire carries data (its socket
// buffers, messages of at most one frame's data, no frame headers, no
// protocol) and receive each chunk whole into the buffer; a negative value
// when the socket fails, with the reason.
double SocketChunks(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& chunkSizes,
                    std::vector<std::uint8_t>& buffer, std::string& error);

}  // namespace j82bench
