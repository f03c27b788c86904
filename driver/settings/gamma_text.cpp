/*
 * Turns a gamma text into a table by normalising its white space, then reading 256 items at a
 * fixed pitch into a local table that is copied out at the end.
 */
#include "driver/settings/gamma_text.h"

#include "driver/settings/item_text.h"

namespace {

constexpr std::size_t kGammaItemPitch = 5;  // "0xHH" and one blank
// 256 items of four characters with single blanks between them.
constexpr std::size_t kGammaMinimumLength = kGammaEntries * kGammaItemPitch - 1;

}  // namespace

ItemTextResult ParseGammaText(std::u16string_view text, GammaEntryWidth width, GammaTable& table)
{
    const std::u16string items = NormaliseItemText(text, LineBreakFolding::LineBreaksAndTabs);
    if (items.size() < kGammaMinimumLength) return ItemTextResult::WrongLength;

    GammaTable parsed{};
    for (std::size_t i = 0; i < kGammaEntries; ++i) {
        unsigned value = 0;
        if (!ReadHexItem(items, i * kGammaItemPitch, 2, value)) return ItemTextResult::BadValue;
        // At most two digits were read, so the value is at most 0xFF and the cast loses nothing.
        parsed[GammaValueOffset(width, i)] = static_cast<BYTE>(value);
    }
    table = parsed;
    return ItemTextResult::Parsed;
}
