#pragma once

// What a chunk's descriptor and the read take from the chunk's metadata
// document, but its line offset and line count. A side's chunks that the
// document answers from one kept side document share all of it, so it is
// read once for that document and set again from here for the side's later
// chunks.
#include <array>
#include <cstddef>
#include <cstdint>

#include "hal/service/chunk_document.h"
#include "platform/windows.h"

struct ChunkFields {
    static constexpr size_t kEnumeratedCount = 8;
    static constexpr size_t kNumberedCount = 13;
    // The descriptor's numbers for the enumerated texts and for the plain
    // numbers, in the order of the read's tables.
    LONG enumerated[kEnumeratedCount] = {};
    LONG numbered[kNumberedCount] = {};
    bool duplex = false;
    // LinesPerSide and ImageFromTheStream as the read itself reads them.
    int linesPerSide = 16;
    int imageFromTheStream = 1;
    // The kept side document these were read from (0: a parsed document).
    uint64_t keptSerial = 0;
};

// The fields of the last few kept side documents (a duplex scan's sides
// take turns chunk by chunk), and those of the chunk taken last.
class ChunkFieldsCache {
public:
    // The fields kept for a kept side document's serial; none for 0.
    const ChunkFields* Find(uint64_t serial);
    // Fields read afresh for the serial (0: a parsed document, not kept).
    ChunkFields& Fresh(uint64_t serial);
    // The fields of the chunk taken last: the last found or read afresh.
    const ChunkFields& Current() const { return m_slots[m_current]; }

private:
    static constexpr size_t kSlots = 4;
    std::array<ChunkFields, kSlots> m_slots;
    size_t m_current = 0;
    size_t m_next = 0;
};
