/*
 * Decodes and clears a header of offsets and lengths at the start of a caller's buffer. Each range
 * is checked against the buffer's size before it is read. The text is copied into the record, but
 * the side data are only pointed to, so the record's data pointer is valid only as long as the
 * buffer.
 */
#include "hal/api/meta_record.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint64_t kFieldSize = 8;
enum MetaField : uint64_t { kTextOffset = 0, kTextLength = 1, kDataOffset = 2, kDataLength = 3, kSideFlag = 4 };
static_assert(kMetaRecordHeaderSize == 5 * kFieldSize, "five 64-bit fields");

uint64_t Field(const BYTE* buffer, MetaField field)
{
    const BYTE* at = buffer + field * kFieldSize;
    uint64_t value = 0;
    // Put together byte by byte, so neither alignment nor the machine's byte order matters. Bytes
    // 28 01 and six zeros give 0x128.
    for (uint64_t i = 0; i < kFieldSize; ++i) value |= static_cast<uint64_t>(at[i]) << (8 * i);
    return value;
}

// A range of the buffer behind the header.
bool InBody(uint64_t offset, uint64_t length, uint64_t size)
{
    // Testing offset against size first keeps size - offset from wrapping, and no sum is formed
    // that could overflow. With size 100, offset 60 allows a length of up to 40.
    return offset >= kMetaRecordHeaderSize && offset <= size && length <= size - offset;
}

}  // namespace

std::optional<MetaRecord> ReadMetaRecord(const BYTE* buffer, uint64_t size)
{
    if (buffer == nullptr || size < kMetaRecordHeaderSize) return std::nullopt;
    const uint64_t textOffset = Field(buffer, kTextOffset);
    const uint64_t textLength = Field(buffer, kTextLength);
    const uint64_t dataOffset = Field(buffer, kDataOffset);
    const uint64_t dataLength = Field(buffer, kDataLength);
    // A cleared header ends here, because its text offset 0 is below 40.
    if (!InBody(textOffset, textLength, size) || textLength < sizeof(char16_t)) return std::nullopt;
    if (dataLength != 0 && !InBody(dataOffset, dataLength, size)) return std::nullopt;

    MetaRecord record;
    const BYTE* text = buffer + textOffset;
    // The characters up to the terminating zero, read in one pass; the zero
    // lies within the whole characters of the length.
    const uint64_t most = textLength / 2;
    // An odd length loses its last byte: 7 bytes leave 3 characters to search.
    record.text.resize(static_cast<size_t>(most));
    uint64_t units = 0;
    for (; units < most; ++units) {
        const char16_t c = static_cast<char16_t>(text[2 * units] | (text[2 * units + 1] << 8));
        if (c == 0) break;
        record.text[units] = c;
    }
    if (units == most) return std::nullopt;  // no terminating zero
    record.text.resize(static_cast<size_t>(units));
    // The offset was checked only for a non-zero length, so it is not used for empty data.
    record.data = dataLength != 0 ? buffer + dataOffset : nullptr;
    record.dataLength = dataLength;
    record.sideFlag = Field(buffer, kSideFlag);
    return record;
}

void ClearMetaRecordHeader(BYTE* buffer, uint64_t size)
{
    if (buffer != nullptr) std::memset(buffer, 0, static_cast<size_t>(std::min(size, kMetaRecordHeaderSize)));
}
