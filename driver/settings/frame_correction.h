#pragma once

// The geometry rules of a client's Frame (1/1000 inch): the longest frame a
// document source allows at a resolution, and the correction of Top, Left,
// Length and Width against the source's limits. All sums are taken in 64
// bits, so no client value can overflow them.
#include <optional>

// The integer children of a document source's Limits element.
struct FrameSourceLimits {
    long long width = 0;
    long long minWidth = 0;
    long long minLength = 0;
    std::optional<long long> length;
    std::optional<long long> longLength;
    std::optional<long long> longLengthAtDPI;
    std::optional<long long> longLengthLines;
    // LongLengthAtDPI's SimplexResolution and DuplexResolution (0 when
    // absent).
    long long simplexResolution = 0;
    long long duplexResolution = 0;
};

// The maximum frame length at the resolution (dots per inch; 0 when none is
// current), with `setImageSources` image sources of the document source set
// before the new settings came. Empty when the limits give none.
std::optional<long long> MaximumFrameLength(const FrameSourceLimits& limits, long long resolution, int setImageSources);

// A frame's four values; -1 stands for a value the client left out.
struct FrameValues {
    long long top = -1;
    long long left = -1;
    long long length = -1;
    long long width = -1;
};

// Which values were out of bounds and replaced.
struct FrameCorrections {
    bool top = false;
    bool left = false;
    bool length = false;
    bool width = false;
    bool Any() const { return top || left || length || width; }
};

// Corrects the values in place, in the order Top, Left, Length, Width (each
// later rule sees the corrected earlier values):
// - Top outside 0 .. maximum length - MinLength becomes 0;
// - Left outside 0 .. Width - MinWidth becomes 0;
// - Length below MinLength, or reaching past the maximum length from Top,
//   becomes maximum length - Top in the second case, else MinLength;
// - Width below MinWidth, or reaching past Width from Left, becomes
//   Width - Left in the second case, else MinWidth.
FrameCorrections CorrectFrame(const FrameSourceLimits& limits, long long maximumLength, FrameValues& values);
