#pragma once

// The separator characters of an imprinter job (AVDT_IMPR_SEPARATE_FONT):
//
//   0-6        framing, length N + 21
//   7          orientation code
//   8          0
//   9-20       six glyph entries of two bytes, E0 at 9-10 to E5 at 19-20
//   21..20+N   the first N bytes of the separator strip,
//              N = min(12 x the sum of the eight separator widths, 256)
#include <array>
#include <cstdint>
#include <vector>

#include "driver/imprinter/glyph_strip.h"
#include "platform/windows.h"

inline constexpr std::size_t kImprSeparatorHeaderLength = 21;
inline constexpr std::size_t kImprSeparatorStripLimit = 256;
inline constexpr std::size_t kSeparatorWidthCount = 8;
inline constexpr std::size_t kSeparatorGlyphEntryCount = 6;

struct SeparatorGlyphEntry {
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    bool operator==(const SeparatorGlyphEntry&) const = default;
};

using SeparatorGlyphEntries = std::array<SeparatorGlyphEntry, kSeparatorGlyphEntryCount>;
using SeparatorWidths = std::array<LONG, kSeparatorWidthCount>;

// The entries go out as given.
std::vector<std::uint8_t> BuildImprSeparatorFontPayload(BYTE byOrientation, const SeparatorGlyphEntries& entries,
                                                        const GlyphStrip& separators, const SeparatorWidths& widths);
