#pragma once

// What the copy rows replay of a batch without holding the batch: the size
// of every chunk it delivered, in order, and the bytes of the first page's
// chunks. The rows copy chunk after chunk with the batch's own sizes out of
// those bytes, from the start again whenever a chunk would run past their
// end, so they move as many bytes in as many pieces as the batch did while
// the sample stays one page, whatever the number of sheets.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace j82bench {

class ChunkSample {
public:
    // A chunk the batch delivered; its bytes are kept while the first page
    // lasts (and for a later chunk larger than all kept so far).
    void Add(const std::uint8_t* data, std::size_t size);
    // The first page has ended: later chunks add their size only.
    void EndPage() { m_sampling = false; }

    const std::vector<std::size_t>& Sizes() const { return m_sizes; }
    // Bytes of every chunk added.
    std::uint64_t Bytes() const { return m_bytes; }
    // Bytes kept to replay from.
    std::size_t Kept() const { return m_kept.size(); }

    // Calls copy(source, size) for each chunk in turn, the source inside the
    // kept bytes.
    template <class Copy>
    void Replay(Copy&& copy) const
    {
        std::size_t at = 0;
        for (const std::size_t size : m_sizes) {
            if (at + size > m_kept.size()) at = 0;
            copy(m_kept.data() + at, size);
            at += size;
        }
    }

private:
    std::vector<std::uint8_t> m_kept;
    std::vector<std::size_t> m_sizes;
    std::uint64_t m_bytes = 0;
    bool m_sampling = true;
};

}  // namespace j82bench
