#pragma once

// What the image read hands the metadata writer for one chunk: the chunk
// itself, the engine's end-of-image values and the read state the document
// reports. Everything the writer needs besides the settings object comes in
// here, so the writer keeps no state of its own and reads no globals.
//
// Counts are per side: for the front or back side the chunk belongs to
// (backSide), or, for a chunk of block-interleaved duplex data that carries
// lines of both sides, the front's counts, where both sides' lines are
// counted.
#include <string>

#include "driver/device/window_descriptor.h"
#include "platform/windows.h"

struct ChunkMetadata {
    // The window copy the read works with.
    WindowDescriptor window;
    // Lines (L) and bytes (K) this chunk hands out, after any trailing cut.
    DWORD lines = 0;
    DWORD bytes = 0;
    // This chunk ends its image.
    bool endOfImage = false;
    // The ID of the DocumentSource item of the parameter set in use.
    std::u16string documentSourceID;
    // The engine's end-of-image values: width in pixels (A), lines (B) and
    // the third value (C); 0 when the engine reported none.
    DWORD engineWidth = 0;
    DWORD engineLines = 0;
    DWORD engineValueC = 0;
    bool blankPage = false;
    // The MCU count of the last restart segment (JPEG with restart markers).
    DWORD mcu = 0;

    // Where the chunk lies in the batch.
    DWORD pageNumber = 1;
    DWORD imageNumber = 1;
    DWORD sheetNumber = 1;
    // Sheets that went through a front-path or rear-path sheet check.
    DWORD specialSheetCount = 0;
    // The first page of the batch had a front-path or rear-path sheet.
    bool pathSheetSeen = false;
    // The chunk carries the back side's data.
    bool backSide = false;
    // The duplex transfer interleaves blocks of both sides.
    bool blockInterleave = false;

    // The page's bytes per line (the window's, or the cropped line length
    // the engine reported).
    DWORD bytesPerLine = 0;
    // The side's lines delivered before this chunk: the chunk's first line.
    DWORD linesBefore = 0;
    // The side's lines so far, this chunk's included (uncut).
    DWORD sideLines = 0;
    // The side's bytes so far, this chunk's included: for JPEG the image's
    // byte count with its header and markers.
    DWORD sideBytes = 0;
    // Trailing-background detection is on; contentLines is the side's last
    // line that is not background.
    bool trailingDetection = false;
    DWORD contentLines = 0;

    // 70 when the page stopped on a double feed with the stop-and-continue
    // action, else 0; the device error text of that code.
    DWORD doubleFeedCode = 0;
    std::u16string doubleFeedText;

    bool operator==(const ChunkMetadata&) const = default;
};
