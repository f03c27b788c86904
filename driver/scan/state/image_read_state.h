#pragma once

// What a driver object keeps of a running batch between the calls of its
// image read and its scan preparation: the page's place in the batch, each
// side's counts, the duplex transfer mode the engine chose, the quantisation
// tables sent with the window, and the results put off to the next call.
// One per driver object, so two scanners read side by side in one process
// never share any of it.
#include "driver/jpeg/jpeg_quantization_store.h"
#include "platform/windows.h"

// The result of a page's preparation or read, raised inside the scan
// pipeline and caught at the end of PrepareScan and Read, which return it.
struct LLDError {
    DWORD code;
};

// How the engine hands over the two sides of a duplex page (read from the
// engine with every window sent).
struct DuplexTransferState {
    // Chunks of the front and the back side follow each other in turn.
    bool sidesAlternate = true;
    // The engine reports restart boundaries; the driver inserts restart
    // markers into the JPEG stream there.
    bool restartMarkers = false;
    // Raw data of both sides comes interleaved in blocks of blockSize lines.
    bool blockInterleave = true;
    DWORD blockSize = 1;
};

// One side's image of the current page.
struct SideReadState {
    DWORD lines = 0;  // delivered so far (before any trailing cut)
    DWORD chunks = 0;
    DWORD bytes = 0;  // delivered so far (after the trailing cut)
    // The JPEG image's bytes, header and markers included.
    DWORD jpegBytes = 0;
    DWORD restartCounter = 0;
    // Lines the engine reported at restart boundaries, and the MCU count of
    // the last restart segment.
    DWORD segmentLines = 0;
    DWORD segmentMCUs = 0;
    // The last line that is not background (trailing detection).
    DWORD contentLines = 0;
    // The side's image ended while the other side goes on; endedBlank: it
    // ended on the engine's blank-page report, before the sheet's length.
    bool ended = false;
    bool endedBlank = false;
    // The size asked for in the side's last raw read.
    DWORD lastChunkSize = 0;

    // A new page: the side has not ended and has delivered nothing of it
    // (its line and chunk counts of the image and its JPEG bytes are kept).
    // The side's image ended, on the blank-page report or not.
    void MarkEnded(bool blank)
    {
        ended = true;
        endedBlank = blank;
    }
    void StartPage()
    {
        ended = false;
        endedBlank = false;
        contentLines = 0;
        chunks = 0;
        bytes = 0;
        restartCounter = 0;
        segmentLines = 0;
        segmentMCUs = 0;
    }
};

struct ScanReadState {
    SideReadState side[2];
    // 0 front, 1 back: the side whose data the next chunk carries.
    DWORD currentSide = 0;
    DWORD bytesPerLine = 0;

    bool fillingPending = false;
    DWORD boundaryAfterFilling = 0;

    // An error found at a page end, raised at the next page start.
    bool deferredError = false;
    DWORD deferredCode = 0;

    DWORD sheetNumber = 1;
    DWORD imageNumber = 1;
    DWORD specialSheetCount = 0;
    DWORD batchPageCount = 0;

    // The media check of the batch's first page found the sheet on the
    // front path (0x20) or the rear path (0x10).
    bool frontPathSheet = false;
    bool rearPathSheet = false;
    // Unit 2 is to be reserved again at the next page (after a double-feed
    // stop at a page end).
    bool unit2Pending = false;
    // Trailing-background detection runs for this batch.
    bool trailingDetection = false;
    // The batch's first page was prepared by a call that returned without
    // data (77): the next call goes on with it instead of preparing again.
    bool firstPagePrepared = false;

    DuplexTransferState duplex;
    // The tables last sent with a JPEG window; the header writer reads them.
    JpegQuantizationTableStore quantizationTables;
    // The bytes transferred by each side's last image read: 0, as nothing
    // sets or reads them yet.
    DWORD bytesDelivered[2] = {0, 0};
};
