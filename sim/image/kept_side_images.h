#pragma once

// The last images the engine made, kept with what they were made of, so that
// a sheet whose sides share their content with an earlier sheet's (the same
// content object) is handed over without making the image again. Making an
// image is a pure function of the content, the job, the lines, the restart
// segments, the framing and the Exif segment: an image kept for equal inputs
// is the image that would be made.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/feeder/side_content.h"
#include "sim/image/engine_exif.h"
#include "sim/image/image_job.h"
#include "sim/image/side_image.h"

namespace sim {

struct SideImageInputs {
    std::shared_ptr<const SideContent> content;
    ImageJob job;
    std::uint32_t lines = 0;
    bool restart = false;
    bool wholeStream = false;  // JPEG: the engine's whole stream, else its scan data
    ExifVariant exif;
};

class KeptSideImages {
public:
    // The kept image made of these inputs; null when none is kept.
    std::shared_ptr<const SideImage> Find(const SideImageInputs& inputs) const;
    // Keeps the image; the oldest of more than `kKept` goes.
    void Keep(SideImageInputs inputs, std::shared_ptr<const SideImage> image);

    static constexpr std::size_t kKept = 2;  // a sheet's front and back

private:
    struct Entry {
        SideImageInputs inputs;
        std::shared_ptr<const SideImage> image;
    };
    std::vector<Entry> m_entries;
};

}  // namespace sim
