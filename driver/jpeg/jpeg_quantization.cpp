/*
 * Turns a quality into a percentage scale and applies it to both base tables, giving the 128-byte
 * pair with luminance first.
 */
#include "driver/jpeg/jpeg_quantization.h"

const QuantizationTable kBaseLuminanceQuantization = {
    16, 11, 10, 16, 24,  40,  51,  61,   //
    12, 12, 14, 19, 26,  58,  60,  55,   //
    14, 13, 16, 24, 40,  57,  69,  56,   //
    14, 17, 22, 29, 51,  87,  80,  62,   //
    18, 22, 37, 56, 68,  109, 103, 77,   //
    24, 35, 55, 64, 81,  104, 113, 92,   //
    49, 64, 78, 87, 103, 121, 120, 101,  //
    72, 92, 95, 98, 112, 100, 103, 99,   //
};

const QuantizationTable kBaseChrominanceQuantization = {
    17, 18, 24, 47, 99, 99, 99, 99,  //
    18, 21, 26, 66, 99, 99, 99, 99,  //
    24, 26, 56, 99, 99, 99, 99, 99,  //
    47, 66, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
    99, 99, 99, 99, 99, 99, 99, 99,  //
};

int JpegTableScale(BYTE quality)
{
    // The two branches meet at 50, where both formulas give 100 and leave the base tables
    // unchanged.
    if (quality >= 50) return 200 - 2 * static_cast<int>(quality);
    const int q = quality == 0 ? 1 : quality;
    return 5000 / q;
}

BYTE ScaledQuantizationEntry(BYTE base, int scale)
{
    // Adding 50 rounds to nearest: base 11 at scale 50 gives 600 / 100 = 6.
    const long value = (static_cast<long>(base) * scale + 50) / 100;
    // A zero entry would be an invalid divisor, and one above 255 would not fit the 8-bit DQT
    // entries.
    if (value < 1) return 1;
    if (value > 255) return 255;
    return static_cast<BYTE>(value);
}

void BuildQuantizationTables(int scale, QuantizationTablePair& out)
{
    for (size_t i = 0; i < kQuantizationTableEntries; ++i) {
        out[i] = ScaledQuantizationEntry(kBaseLuminanceQuantization[i], scale);
        out[kQuantizationTableEntries + i] = ScaledQuantizationEntry(kBaseChrominanceQuantization[i], scale);
    }
}
