/*
 * Turns a matrix text into nine coefficients by normalising it, checking its length once and then
 * reading items at a fixed pitch.
 */
#include "driver/settings/matrix_text.h"

#include "driver/settings/item_text.h"

namespace {

constexpr std::size_t kMatrixItemPitch = 6;  // "0xHHH" and one blank
// Nine items of five characters with single blanks between them.
constexpr std::size_t kMatrixMinimumLength = kMatrixCoefficients * kMatrixItemPitch - 1;

}  // namespace

ItemTextResult ParseMatrixText(std::u16string_view text, ColourMatrix& matrix)
{
    const std::u16string items = NormaliseItemText(text, LineBreakFolding::LineBreaksOnly);
    // Nine items need 9 x 6 - 1 = 53 characters; anything after the ninth item is ignored.
    if (items.size() < kMatrixMinimumLength) return ItemTextResult::WrongLength;

    ColourMatrix parsed{};
    for (std::size_t i = 0; i < kMatrixCoefficients; ++i) {
        unsigned value = 0;
        // The third item, for example, is read at character 12.
        if (!ReadHexItem(items, i * kMatrixItemPitch, 3, value)) return ItemTextResult::BadValue;
        parsed[i] = static_cast<WORD>(value);
    }
    matrix = parsed;
    return ItemTextResult::Parsed;
}
