#pragma once

// What the image engine remembers: the job of the current window, the page
// being read and how far each of its sides got.
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "sim/feeder/sheet.h"
#include "sim/image/engine_exif.h"
#include "sim/image/image_job.h"
#include "sim/image/kept_side_images.h"
#include "sim/image/side_image.h"

namespace sim {

// One image being handed over: a side, or both sides in one stream.
struct ImageRead {
    SheetSide side = SheetSide::Front;
    bool bothSides = false;
    bool blank = false;
    std::shared_ptr<const SideImage> image;
    std::size_t delivered = 0;
    std::size_t segment = 0;
    bool ended = false;
};

struct ActivePage {
    Sheet sheet;
    ImageJob job;
    std::vector<ImageRead> images;  // one, or front and back
    std::size_t current = 0;        // the image the next read serves
    bool background = false;        // the background line, no sheet fed
    // A sheet held at the feed whose first read has not come yet: that
    // read's data waits for the test's release (sim/feeder/sheet.h).
    bool heldAtFeed = false;
};

struct ImageEngineState {
    // The job of the current window; nullopt before any window.
    std::optional<ImageJob> job;
    ExifVariant exif;
    // Classic generation: SCAN started the page the reads hand over.
    bool scanStarted = false;
    std::optional<ActivePage> page;
    // The sheet of the last page ended with a double feed found at RELEASE UNIT.
    bool doubleFeedAtRelease = false;
    // Pages handed over whole since the engine started.
    std::uint32_t pagesDone = 0;
    // The last sides made, for sheets that share their content.
    KeptSideImages kept;
};

}  // namespace sim
