#pragma once

// The item lists of the gamma and matrix texts: hexadecimal items such as
// "0x1F" or "0x400", one blank between them once the text is normalised.
// Items are read at fixed character positions, so the separators themselves
// are never looked at.
#include <string>
#include <string_view>

enum class LineBreakFolding {
    LineBreaksAndTabs,  // gamma texts: CR, LF and tab become blanks
    LineBreaksOnly,     // matrix texts: CR and LF become blanks, tabs stay
};

// Turns the folded characters into blanks and collapses every run of
// blanks into one; a run of two or more blanks at the very end is cut off
// entirely (a single trailing blank stays).
std::u16string NormaliseItemText(std::u16string_view text, LineBreakFolding folding);

// Reads the item at a position the way the format "0x%2X" (maxDigits 2)
// or "0x%3X" (maxDigits 3) reads it: "0x" (lower-case x), then up to
// maxDigits hexadecimal digits of either case; the first other character
// ends the value early ("0x4Z" reads 4).
// False when the text there does not begin with "0x" and a digit; the value
// is unchanged then.
bool ReadHexItem(std::u16string_view text, std::size_t position, int maxDigits, unsigned& value);
