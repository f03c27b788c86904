#pragma once

// Parts of a chunk's metadata document that both writers (one side, both
// sides) fill the same way. Each returns false with the writer's failure
// text when a step that must succeed fails.
#include <string>

#include "driver/scan/metadata_stream_format.h"
#include "driver/scan/state/chunk_metadata.h"
#include "support/xml/xml_store.h"

// EstimateLength and EstimateImageSize for the expected lines of
// bytesPerLine bytes each.
bool WriteEstimates(MSXML6StoreBSTR& metadata, DWORD expected, DWORD bytesPerLine, std::u16string& failure);

// Resolutions/X and Y from the window.
bool WriteResolutions(MSXML6StoreBSTR& metadata, const WindowDescriptor& window, std::u16string& failure);

// Format/Pixels, Interleave (unless the pixels are "SingleChannel"),
// Alignment, LineOrder, PixelOrder, PixelGender, BitOrder and BitsPerPixel
// from the stream.
bool WriteStreamFormat(MSXML6StoreBSTR& metadata, const StreamFormat& format, std::u16string& failure);

// Address/LineOffset (0 for JPEG), Format/Compression, then the stream's
// format as WriteStreamFormat writes it.
bool WriteCompressionAndFormat(MSXML6StoreBSTR& metadata, bool jpeg, DWORD lineOffset, const StreamFormat& format,
                               std::u16string& failure);

// ImageDimensions/Left and Top: the stream's frame edges (1/1000 inch) at
// the window's resolutions.
bool WriteFrameOffsets(MSXML6StoreBSTR& metadata, const WindowDescriptor& window, const StreamFormat& format,
                       std::u16string& failure);

// GammaApplied 1 when the current value of UseVRSGammaTable directly below
// the current settings' root is "On".
bool WriteGammaApplied(MSXML6StoreBSTR& metadata, MSXML6StoreBSTR& current, std::u16string& failure);
