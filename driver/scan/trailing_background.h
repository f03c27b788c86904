#pragma once

// Trailing-background detection: where the content of a page ends, so that
// the background lines the feeder adds after the sheet can be cut off.
#include <array>
#include <span>

#include "driver/device/window_descriptor.h"
#include "platform/windows.h"

struct TrailingBackgroundCheck {
    // The window's image composition decides how a line is judged.
    const WindowDescriptor* window = nullptr;
    // Bytes of one line of the chunk.
    DWORD bytesPerLine = 0;
    // The side's background averages (red, green, blue; gray: the first).
    std::array<BYTE, 3> reference{};
    // How far a line may stray from the background and still be background.
    DWORD tolerance = 0;
};

// The line number (counted from the image's start) of the chunk's last line
// that is not background: linesBefore + i for the chunk's i-th line
// (counting from 1). previousContentLines when the chunk has no such line,
// no data or less than one line. `data` holds the chunk's `bytes` bytes (the
// span may hold more); lines are taken back from the chunk's end, each
// bytesPerLine long.
//
// A line is content when
//   line art: it has more set bits than tolerance x bytesPerLine x 8 / 255;
//   gray: its mean v (low eight bits) is above reference + tolerance, or
//     below reference - tolerance while the reference is above
//     max(tolerance, 30);
//   colour: any channel's mean over the line's interleaved pixels is content
//     by the gray rule against that channel's reference.
DWORD BackgroundTrailingLines(const TrailingBackgroundCheck& check, std::span<const BYTE> data, DWORD bytes,
                              DWORD linesBefore, DWORD previousContentLines);
