#pragma once

// One call of the image read: the caller's buffer and outputs, the values
// taken from the window for this call, and what the call found out on its
// way (the chunk's size and end conditions, the units it reserved and gave
// back). It lives on the call's stack.
#include "driver/device/window_descriptor.h"
#include "platform/windows.h"

// The restart code a sheet that stopped on a double feed leaves for the
// next read.
inline constexpr DWORD kDoubleFeedStop = 70;
// JPEG data is read in whole units of this many bytes, and this many bytes
// stay free behind them for a restart or end marker.
inline constexpr DWORD kJpegReadUnit = 64;
inline constexpr DWORD kJpegMarkerRoom = 2;

struct ImageReadCall {
    BYTE* out = nullptr;
    size_t capacity = 0;
    size_t* actual = nullptr;
    BSTR* meta = nullptr;
    DWORD* boundary = nullptr;

    // The window and what this call takes from it.
    WindowDescriptor window;
    bool duplexBit = false;
    bool backOnly = false;
    bool jpeg = false;
    BYTE sampling = 0;
    bool fillRequested = false;
    bool rotated = false;
    bool crop = false;
    DWORD requestedLines = 0;
    // The lines of one side (effective duplex) or of the whole window.
    DWORD totalLines = 0;
    // Duplex as the read sees it: not for raw data interleaved in blocks.
    bool effectiveDuplex = false;
    // The engine frames the JPEG stream itself (its Exif is patched).
    bool engineFramed = false;
    // The page's sheet came through the front or the rear path. Taken at
    // the call's start: the next sheet's preparation at this page's end
    // must not change how this page's last chunk is reported.
    bool pathSheet = false;

    // This call's chunk: it is the first of an engine-framed image.
    bool exifPatch = false;
    DWORD chunkSize = 0;  // N: the size asked for
    DWORD bytes = 0;      // K: the data handed out (before markers)
    DWORD linesBefore = 0;
    bool endFlag = false;
    bool restartFlag = false;
    bool blankPage = false;
    // The side's data ended in this call (also when filling follows).
    bool sideDataEnded = false;
    DWORD engineWidth = 0;   // A
    DWORD engineLines = 0;   // B
    DWORD engineValueC = 0;  // C
    // The MCU count the chunk's metadata reports.
    DWORD mcu = 0;

    // The page was ended in this call (its unit 0 given back or lost).
    bool pageEnded = false;
    // This call's preparation reserved unit 0 and it has not been released.
    bool unit0Held = false;
};

// The MCUs of a restart segment of `lines` lines, `width` pixels wide, in
// the JPEG sampling mode (1 4:2:0, 2 4:2:2).
DWORD SegmentMCUs(DWORD width, DWORD lines, BYTE sampling);
