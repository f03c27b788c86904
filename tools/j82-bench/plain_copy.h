#pragma once

// Plain copies of a batch's chunks, replayed from its sample with the
// batch's own chunk sizes into a buffer of the run's size: the floor the
// layer's loop is set against.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/j82-bench/chunk_sample.h"

namespace j82bench {

// Seconds to copy every chunk into the buffer with memcpy.
double MemcpyChunks(const ChunkSample& chunks, std::vector<std::uint8_t>& buffer);

// Seconds to send every chunk from a writer thread through a Unix-domain
// packet socket pair as the simulator's wire carries data (its socket
// buffers, messages of at most one frame's data, no frame headers, no
// protocol) and receive each chunk whole into the buffer; a negative value
// when the socket fails, with the reason.
double SocketChunks(const ChunkSample& chunks, std::vector<std::uint8_t>& buffer, std::string& error);

}  // namespace j82bench
