#pragma once

// The two markers the driver puts into a driver-framed JPEG stream after the
// engine's data: a restart marker where the engine reports a restart
// boundary, and EOI at the end of the image. Each is kJpegMarkerBytes (2)
// long; the reader keeps that much of the caller's buffer free behind the
// data it reads, and the writers write nothing when less room is left.
#include <cstddef>

#include "driver/jpeg/jfif_layout.h"
#include "platform/windows.h"

// Restart marker n of a side (n counts from 0 per side and image):
// FF, D0 + (n modulo 8). Returns the bytes written: 2, or 0 when out is null
// or room is below 2.
size_t WriteRSTMarker(DWORD n, BYTE* out, size_t room);

// End of image: FF D9. Returns 2, or 0 as above.
size_t WriteEOIMarker(BYTE* out, size_t room);
