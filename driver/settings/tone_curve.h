#pragma once

// Brightness, contrast and gamma correction are not sent to the scanner as
// window fields; they are folded into the gamma tables through a tone
// curve, and the stream's black and white levels clip the result.
#include <array>

#include "driver/device/gamma_layout.h"

// One channel's tone values; 128, 128 and 1.0 leave a table unchanged.
struct ToneValues {
    BYTE brightness = 128;
    BYTE contrast = 128;
    double gamma = 1.0;
};

// What a stream asks of its tables: tone values per channel (red, green,
// blue) and the black and white levels.
struct StreamTone {
    std::array<ToneValues, kGammaChannels> channels{};
    LONG blackLevel = 0;
    LONG whiteLevel = 255;
};

// The curve for one input value 0 ... 255, in double precision, truncated
// toward zero. The result is held to 0 ... 255 before it becomes a byte
// (0 for a result that is not a number), so no gamma value, however odd,
// can make the conversion overflow.
BYTE CalcToneCurve(BYTE value, BYTE brightness, BYTE contrast, double gamma);

// A channel's values on top of the main ones: brightness and contrast are
// main + channel - 128, held to 0 ... 255; gamma is main x channel.
ToneValues CombineChannelTone(LONG mainBrightness, LONG mainContrast, double mainGamma, LONG channelBrightness,
                              LONG channelContrast, double channelGamma);

// Runs every entry of the three tables through its channel's curve: an
// output below the black level becomes 0, one above the white level 255.
// Only the value byte of each entry is touched: the high bytes of two-byte
// entries stay 0x00 and the unused half of one-byte tables stays as it is.
void ApplyToneCurve(GammaTables& tables, const StreamTone& tone, GammaEntryWidth width);
