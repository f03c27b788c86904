/*
 * Assigns sources to front, back and third by their position and by the type and ID of the second
 * and third; the first source's own strings are never read.
 */
#include "driver/settings/window_source_pairing.h"

namespace {

bool IsFeeder(const SelectedSource& source) { return source.type == u"Feeder"; }

bool IsRearTray(const SelectedSource& source) { return source.id == u"RearTray"; }

}  // namespace

SourcePairing PairDocumentSources(std::span<const SelectedSource> sources)
{
    constexpr std::size_t A = 0, B = 1, C = 2;
    SourcePairing pairing;
    if (sources.size() < 2) return pairing;
    if (sources.size() == 2) {
        if (IsFeeder(sources[B])) return {B, A, std::nullopt};
        return {A, B, std::nullopt};
    }
    // Both indexes are in range because shorter lists have already returned.
    const SelectedSource& b = sources[B];
    const SelectedSource& c = sources[C];
    if (IsFeeder(c)) {
        if (IsFeeder(b)) return IsRearTray(b) ? SourcePairing{C, B, A} : SourcePairing{B, C, A};
        return IsRearTray(c) ? SourcePairing{A, C, B} : SourcePairing{C, A, B};
    }
    // Only the ID of B decides here, whatever its type.
    return IsRearTray(b) ? SourcePairing{A, B, C} : SourcePairing{B, A, C};
}
