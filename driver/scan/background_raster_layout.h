#pragma once

// How the J82 driver reads the engine's background raster: always two
// reads, one per side, placed by the window's duplex and back-only bits.
#include <functional>

#include "platform/windows.h"

// One read of the command layer into (buffer, length); its success.
using BackgroundRasterRead = std::function<bool(BYTE* buffer, DWORD length)>;

// Duplex: two reads of size / 2 fill the buffer's two halves. Simplex: two
// reads of size bytes, one into the buffer and one into a zero-filled scratch
// block that is thrown away; the back side's read is the second. The second
// read happens only after the first succeeded; the result is the last
// read's success. With both bits set, the buffer's halves take the two
// reads as for duplex. False when the scratch block cannot be had.
bool ReadBackgroundRasterHalves(BYTE setCapEx1, BYTE* buffer, DWORD size, const BackgroundRasterRead& read);
