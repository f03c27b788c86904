#pragma once

// The values of a chunk's metadata document that follow from the window and
// the read state alone, without a settings document.
#include <cstdint>

#include "driver/device/engine_inquiry_data.h"
#include "driver/scan/state/chunk_metadata.h"

// The window turns the image by 90 or 270 degrees.
bool IsRotatedWindow(const WindowDescriptor& window);
// The engine crops (crop and deskew on, or a rotated window).
bool IsCropWindow(const WindowDescriptor& window);

// The lines expected of one side's image: the window's lines, halved for
// duplex; for a rotated window its pixels per line (bytes per line, divided
// by 3 for colour, times 8 for line art).
DWORD ExpectedImageLines(const WindowDescriptor& window);

// The bytes per line the document reports: the engine's cropped width at the
// end of a cropped image (A for gray, A x 3 for colour, (A + 7) / 8 for line
// art), else the page's bytes per line.
DWORD ReportedBytesPerLine(const ChunkMetadata& chunk);

// "Back" or "Front", the side the chunk belongs to.
const WCHAR* SideWord(bool backSide);
// The side the document reports: inverted on the first sheet of a duplex
// batch that went through a front-path or rear-path sheet check, unless the
// settings hold two source types.
const WCHAR* ReportedSide(const ChunkMetadata& chunk, bool twoSourceTypes);

// OverScan "On": the engine takes truncation lengths (identity AbilityEx5
// bit 2), the set in use has a first truncation length and the window is a
// sheet-feeder window.
bool IsOverScan(const WindowDescriptor& window, const EngineInquiryData& inquiry, LONG firstTruncation);

// The sheet's number in its stream: the sheet number, less the special
// sheets for the DocumentSource "ADF".
DWORD ImageFromTheStream(const ChunkMetadata& chunk);

// Length, added lines and size of the image at its end (all 0 before).
struct ImageEndValues {
    DWORD length = 0;
    DWORD addLines = 0;
    std::uint64_t size = 0;
};
ImageEndValues ImageEndValuesOf(const ChunkMetadata& chunk, DWORD expectedLines);
