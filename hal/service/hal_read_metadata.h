#pragma once

// The metadata buffer a read leaves for its client, little-endian: five
// 64-bit fields (text offset 40, text length in bytes with the terminating
// zero, background offset, background length, side code), the operation
// document as UTF-16 text with its terminating zero, the background bytes:
// the record that hal/api/meta_record.h lays out for its readers.
#include <cstdint>
#include <string>
#include <vector>

#include "hal/api/meta_record.h"
#include "platform/windows.h"

constexpr size_t kMetadataHeaderSize = kMetaRecordHeaderSize;

// Side code: 1 a simplex scan of the back, 0 another simplex scan, 2 else.
uint64_t MetadataSideCode(const std::u16string& scanMode, const std::u16string& side);

// The record's header: five 64-bit fields at out.
void WriteMetadataHeader(BYTE* out, uint64_t textLength, uint64_t backgroundLength, uint64_t sideCode);
std::vector<BYTE> MetadataRecord(const std::u16string& text, const std::vector<BYTE>& background, uint64_t sideCode);

// A number of the driver's documents worked out wider than a LONG (line
// sizes, line counts), held at the nearest LONG.
LONG ClampToLong(int64_t value);

// The descriptor's number for an enumerated text of the metadata document;
// -1 for any other text (2 for the interleave).
LONG CompressionNumber(const std::u16string& text);
LONG PixelsNumber(const std::u16string& text);
LONG InterleaveNumber(const std::u16string& text);
LONG LineOrderNumber(const std::u16string& text);
LONG PixelOrderNumber(const std::u16string& text);
LONG PixelGenderNumber(const std::u16string& text);
LONG BitOrderNumber(const std::u16string& text);
LONG SideNumber(const std::u16string& text);
