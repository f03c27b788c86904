/*
 * Bends gamma table bytes in place by brightness, then contrast, then gamma, and clips the outcome
 * at the stream's levels. ApplyToneCurve walks the entries and calls CalcToneCurve for each value
 * byte, so running it twice on the same tables applies the curve twice.
 */
#include "driver/settings/tone_curve.h"

#include <algorithm>
#include <cmath>

BYTE CalcToneCurve(BYTE value, BYTE brightness, BYTE contrast, double gamma)
{
    double e = value / 255.0;
    const double d = (brightness - 128) / 128.0;
    // Below 128 the value is scaled toward 0, above it toward 1: an input of 51 (0.2) at
    // brightness 192 becomes 0.2 + 0.8 * 0.5 = 0.6.
    if (d < 0) e = e * (d + 1);
    else e = e + (1 - e) * d;

    double p = (contrast - 128) / 128.0;
    double f = e > 0.5 ? 1 - e : e;
    if (f < 0) f = 0;
    if (p < 0) p = p + 1;
    else p = p == 1 ? 127 : 1 / (1 - p);

    const double h = std::pow(2 * f, p);
    // The upper half mirrors the lower one around 0.5. With neutral brightness and gamma, input 51
    // at contrast 192 has p = 2, h = 0.4 squared = 0.16 and r = 0.08, which gives 20.
    const double r = e > 0.5 ? 1 - h / 2 : h / 2;
    const double result = std::pow(r, 1 / gamma) * 255;
    if (!(result > 0)) return 0;  // also a result that is not a number
    if (result >= 255) return 255;
    return static_cast<BYTE>(result);
}

ToneValues CombineChannelTone(LONG mainBrightness, LONG mainContrast, double mainGamma, LONG channelBrightness,
                              LONG channelContrast, double channelGamma)
{
    const auto combine = [](LONG main, LONG channel) {
        // Summed in 64 bits, so extreme LONG values cannot overflow before the clamp.
        const long long sum = static_cast<long long>(main) + channel - 128;
        return static_cast<BYTE>(std::clamp<long long>(sum, 0, 255));
    };
    ToneValues tone;
    tone.brightness = combine(mainBrightness, channelBrightness);
    tone.contrast = combine(mainContrast, channelContrast);
    tone.gamma = mainGamma * channelGamma;
    return tone;
}

void ApplyToneCurve(GammaTables& tables, const StreamTone& tone, GammaEntryWidth width)
{
    for (std::size_t channel = 0; channel < kGammaChannels; ++channel) {
        const ToneValues& values = tone.channels[channel];
        GammaTable& table = tables[channel];
        for (std::size_t entry = 0; entry < kGammaEntries; ++entry) {
            BYTE& byte = table[GammaValueOffset(width, entry)];
            const BYTE t = CalcToneCurve(byte, values.brightness, values.contrast, values.gamma);
            // The levels are compared with the curve's output, not with its input.
            if (t < tone.blackLevel) byte = 0;
            else if (t > tone.whiteLevel) byte = 255;
            else byte = t;
        }
    }
}
