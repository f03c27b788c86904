#pragma once

// The numbers of a Range setting (Minimum, Maximum, Step and the value) as
// the validation of new settings compares them: in millionths, each text
// read under the "C" locale, multiplied by 1000000 and rounded to the
// nearest whole millionth, so that decimal texts such as "2.01" or "4.10"
// stand for exactly the value they spell. Magnitudes are held to
// kRangeNumberLimit millionths, so that sums and differences of two of them
// stay within 64 bits.
#include <string>
#include <string_view>

using RangeMillionths = long long;

inline constexpr RangeMillionths kRangeNumberLimit = 100'000'000'000'000'000LL;

// The text's number in millionths; a text that holds no number reads as 0.
RangeMillionths ReadRangeMillionths(std::u16string_view text);

struct RangeBounds {
    RangeMillionths minimum = 0;
    RangeMillionths maximum = 0;
    RangeMillionths step = 0;
};

// The value lies within the bounds and on a whole step from the minimum. A
// step that is not positive has no steps: any value within the bounds is
// valid then.
bool IsValidRangeValue(const RangeBounds& bounds, RangeMillionths value);

// The valid value that replaces an invalid one: the minimum below it, the
// maximum above it, else the step at or below the value.
RangeMillionths ReplacementRangeValue(const RangeBounds& bounds, RangeMillionths value);

// The replacement written as text: "%d" form when the step and the minimum
// are whole numbers, else fixed point that always shows its decimal point,
// with as many decimals as the larger decimal count of step and minimum (a
// decimal count is 6 minus the trailing zeros of the number's millionths
// fraction, and 6 for a whole number).
std::u16string RangeValueText(const RangeBounds& bounds, RangeMillionths value);
