/*
 * Handles Range numbers as whole millionths, so a step test is an exact integer remainder, not a
 * floating-point comparison. A text is read and clamped, tested against the bounds, replaced when
 * it fails and written back with decimals taken from step and minimum.
 */
#include "driver/settings/range_number.h"

#include <algorithm>
#include <cmath>

#include "driver/settings/settings_number_text.h"
#include "support/utilities/format_utils.h"

namespace {

constexpr RangeMillionths kMillion = 1'000'000;

bool IsWhole(RangeMillionths value) { return value % kMillion == 0; }

// For 2.05 the fraction is 50000 with four trailing zeros, giving 2 decimals. Zero must return
// early, or the loop would never end.
int DecimalCount(RangeMillionths value)
{
    RangeMillionths fraction = value % kMillion;
    if (fraction < 0) fraction = -fraction;
    if (fraction == 0) return 6;
    int trailingZeros = 0;
    while (fraction % 10 == 0) {
        fraction /= 10;
        ++trailingZeros;
    }
    return 6 - trailingZeros;
}

}  // namespace

RangeMillionths ReadRangeMillionths(std::u16string_view text)
{
    const double scaled = ReadCLocaleNumber(text) * static_cast<double>(kMillion);
    // NaN fails both limit comparisons below and would reach llround, so it is caught first.
    if (std::isnan(scaled)) return 0;
    if (scaled >= static_cast<double>(kRangeNumberLimit)) return kRangeNumberLimit;
    if (scaled <= -static_cast<double>(kRangeNumberLimit)) return -kRangeNumberLimit;
    return std::llround(scaled);
}

bool IsValidRangeValue(const RangeBounds& bounds, RangeMillionths value)
{
    if (value < bounds.minimum || value > bounds.maximum) return false;
    if (bounds.step <= 0) return true;
    return (value - bounds.minimum) % bounds.step == 0;
}

RangeMillionths ReplacementRangeValue(const RangeBounds& bounds, RangeMillionths value)
{
    if (value < bounds.minimum) return bounds.minimum;
    if (value > bounds.maximum) return bounds.maximum;
    if (bounds.step <= 0) return value;
    // The division drops the remainder: minimum 1, step 0.5 and value 2.3 give 1 + 0.5 * 2 = 2.
    return bounds.minimum + bounds.step * ((value - bounds.minimum) / bounds.step);
}

std::u16string RangeValueText(const RangeBounds& bounds, RangeMillionths value)
{
    if (IsWhole(bounds.step) && IsWhole(bounds.minimum)) {
        // A whole step from a whole minimum lands on a whole number.
        return FormatString(u"%I64d", static_cast<long long>(value / kMillion));
    }
    const int decimals = std::max(DecimalCount(bounds.step), DecimalCount(bounds.minimum));
    // With two decimals this builds "%#.2f".
    const std::u16string format = FormatString(u"%%#.%df", decimals);
    return FormatString(format.c_str(), static_cast<double>(value) / static_cast<double>(kMillion));
}
