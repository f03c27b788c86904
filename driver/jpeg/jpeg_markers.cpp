/*
 * Writes two-byte markers into the caller's remaining room, or nothing if they don't fit.
 */
#include "driver/jpeg/jpeg_markers.h"

namespace {

size_t WriteMarker(BYTE code, BYTE* out, size_t room)
{
    if (out == nullptr || room < kJpegMarkerBytes) return 0;
    out[0] = kJpegMarkerPrefix;
    out[1] = code;
    return kJpegMarkerBytes;
}

}  // namespace

size_t WriteRSTMarker(DWORD n, BYTE* out, size_t room)
{
    // D0 has its low three bits clear, so n = 9 gives D1.
    return WriteMarker(static_cast<BYTE>(kJpegRST0 | (n & 7)), out, room);
}

size_t WriteEOIMarker(BYTE* out, size_t room) { return WriteMarker(kJpegEOI, out, room); }
