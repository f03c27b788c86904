/*
 * Looks up finished images by comparing everything they were made of, field by field. Keep appends
 * to a short list and drops its front entry when the list is full; Find leaves the order alone, so
 * a hit does not make an entry stay longer.
 */
#include "sim/image/kept_side_images.h"

namespace sim {

namespace {

bool SameFormat(const LineFormat& a, const LineFormat& b)
{
    return a.kind == b.kind && a.pixels == b.pixels && a.bytesPerLine == b.bytesPerLine;
}

// A field added to ImageJob must be compared here too, or Find could return an image made for a
// different job.
bool SameJob(const ImageJob& a, const ImageJob& b)
{
    return SameFormat(a.format, b.format) && a.linesPerSide == b.linesPerSide && a.xRes == b.xRes && a.yRes == b.yRes &&
           a.sides == b.sides && a.jpeg == b.jpeg && a.sampling == b.sampling && a.tables == b.tables &&
           a.transferMode == b.transferMode && a.blockLines == b.blockLines && a.segmentLines == b.segmentLines;
}

bool SameExif(const ExifVariant& a, const ExifVariant& b)
{
    return a.bigEndian == b.bigEndian && a.make == b.make && a.model == b.model;
}

bool SameInputs(const SideImageInputs& a, const SideImageInputs& b)
{
    // Content is compared by address. The entry's shared_ptr keeps the object alive, so a new
    // object cannot match at a reused address.
    return a.content == b.content && a.lines == b.lines && a.restart == b.restart && a.wholeStream == b.wholeStream &&
           SameJob(a.job, b.job) && SameExif(a.exif, b.exif);
}

}  // namespace

std::shared_ptr<const SideImage> KeptSideImages::Find(const SideImageInputs& inputs) const
{
    if (!inputs.content) return nullptr;
    for (const Entry& entry : m_entries)
        if (SameInputs(entry.inputs, inputs)) return entry.image;
    return nullptr;
}

void KeptSideImages::Keep(SideImageInputs inputs, std::shared_ptr<const SideImage> image)
{
    if (!inputs.content || !image) return;
    if (m_entries.size() >= kKept) m_entries.erase(m_entries.begin());
    m_entries.push_back({std::move(inputs), std::move(image)});
}

}  // namespace sim
