/*
 * Issues two background reads, the second only after the first succeeds, and uses the window bits
 * to steer each into the caller's buffer or a scratch block.
 */
#include "driver/scan/background_raster_layout.h"

#include <new>
#include <vector>

#include "driver/device/window_descriptor.h"

bool ReadBackgroundRasterHalves(BYTE setCapEx1, BYTE* buffer, DWORD size, const BackgroundRasterRead& read)
{
    if ((setCapEx1 & WindowValue::kDuplex) != 0) {
        // An odd size leaves the last byte unread: 7 gives two reads of 3.
        const DWORD half = size / 2;
        return read(buffer, half) && read(buffer + half, half);
    }
    std::vector<BYTE> scratch;
    try {
        scratch.assign(size, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    const bool backOnly = (setCapEx1 & WindowValue::kBackSideOnly) != 0;
    BYTE* first = backOnly ? scratch.data() : buffer;
    BYTE* second = backOnly ? buffer : scratch.data();
    return read(first, size) && read(second, size);
}
