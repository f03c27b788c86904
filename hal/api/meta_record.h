#pragma once

// The page metadata record the HAL service leaves at the start of the meta
// buffer at the end of a read, little-endian: five 64-bit fields (text
// offset, text length in bytes with the terminating zero, side-data offset,
// side-data length, side flag), the metadata document as UTF-16 text with
// its terminating zero, the side data.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/windows.h"

constexpr uint64_t kMetaRecordHeaderSize = 40;
// Side flag: the data belong to the front, to the back, or the first half
// to the front and the second half to the back.
constexpr uint64_t kMetaSideFront = 0;
constexpr uint64_t kMetaSideBack = 1;
constexpr uint64_t kMetaSideBothHalves = 2;

struct MetaRecord {
    std::u16string text;  // up to its terminating zero
    const BYTE* data = nullptr;
    uint64_t dataLength = 0;
    uint64_t sideFlag = 0;
};

// The record in size bytes of buffer; none when a field points outside the
// buffer, into the header, or the text has no terminating zero inside its
// length (a cleared header is no record either).
std::optional<MetaRecord> ReadMetaRecord(const BYTE* buffer, uint64_t size);
// Zeroes the header (as much of it as the buffer holds), so that a record
// left by an earlier read is not taken for the next one.
void ClearMetaRecordHeader(BYTE* buffer, uint64_t size);
