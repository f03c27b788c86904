/*
 * Picks the longest frame length a source's limits allow and fits a client's frame into such a
 * length and the source's width. Neither function keeps state.
 */
#include "driver/settings/frame_correction.h"

std::optional<long long> MaximumFrameLength(const FrameSourceLimits& limits, long long resolution, int setImageSources)
{
    if (limits.longLengthLines && resolution != 0) {
        // Lines become 1/1000 inch: 51000 lines at 300 dpi give 170000, and a smaller LongLength
        // still caps that. The division rounds down.
        long long maximum = *limits.longLengthLines * 1000 / resolution;
        if (limits.longLength && *limits.longLength < maximum) maximum = *limits.longLength;
        return maximum;
    }
    if (limits.longLengthAtDPI && resolution != 0) {
        // More than one image source set selects the duplex threshold; below the threshold
        // LongLength applies if present.
        const long long threshold = setImageSources > 1 ? limits.duplexResolution : limits.simplexResolution;
        if (resolution >= threshold) return *limits.longLengthAtDPI;
        return limits.longLength ? *limits.longLength : *limits.longLengthAtDPI;
    }
    if (limits.longLength) return limits.longLength;
    if (limits.longLengthAtDPI) return limits.longLengthAtDPI;
    if (limits.longLengthLines) return limits.longLengthLines;
    return limits.length;
}

FrameCorrections CorrectFrame(const FrameSourceLimits& limits, long long maximumLength, FrameValues& v)
{
    FrameCorrections c;
    // A Top left out as -1 also becomes 0 here and counts as corrected.
    if (v.top < 0 || v.top > maximumLength - limits.minLength) {
        v.top = 0;
        c.top = true;
    }
    if (v.left < 0 || v.left > limits.width - limits.minWidth) {
        v.left = 0;
        c.left = true;
    }
    // Uses the corrected Top. With a maximum of 14000, Top 3000 and Length 12000 reach 15000, so
    // Length becomes 11000.
    const bool tooLong = v.top + v.length > maximumLength;
    if (v.length < limits.minLength || tooLong) {
        v.length = tooLong ? maximumLength - v.top : limits.minLength;
        c.length = true;
    }
    const bool tooWide = v.left + v.width > limits.width;
    if (v.width < limits.minWidth || tooWide) {
        v.width = tooWide ? limits.width - v.left : limits.minWidth;
        c.width = true;
    }
    return c;
}
