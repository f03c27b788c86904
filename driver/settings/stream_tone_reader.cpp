/*
 * Collects a stream's brightness, contrast, gamma and clip levels through a text-reading callable
 * and builds one StreamTone from them. ReadStreamToneValues chooses between one shared set and
 * four per-channel sets, and both ways go through ReadRawTone. The integers stay LONG until the
 * last step, where they are held to a byte, either directly or after being combined. The result is
 * built in a local and copied out at the end.
 */
#include "driver/settings/stream_tone_reader.h"

#include <algorithm>

#include "driver/settings/settings_number_text.h"

namespace {

// The three values as the document holds them, before any combination.
struct RawTone {
    // Kept wider than a byte so that nothing is cut before combining: a main value of 300 with a
    // channel value of 0 gives 300 + 0 - 128 = 172, while holding 300 to 255 first would give 127.
    LONG brightness = 128;
    LONG contrast = 128;
    double gamma = 1.0;
};

// The clamp has to come before the cast, which alone would turn 300 into 44.
BYTE HeldToByte(LONG value) { return static_cast<BYTE>(std::clamp<LONG>(value, 0, 255)); }

// Reads brightness, contrast and gamma; each path is the element's path up
// to, not including, "/Range/Value".
ToneReadResult ReadRawTone(const SettingsTextReader& read, const std::u16string& brightnessPath,
                           const std::u16string& contrastPath, const std::u16string& gammaPath, RawTone& raw)
{
    std::u16string text;
    // The first missing element decides the answer, and `raw` may be partly filled by then, so
    // callers use it only after Read.
    if (!read(brightnessPath + u"/Range/Value", text)) return ToneReadResult::NoBrightness;
    raw.brightness = ReadDecimalInteger(text);
    if (!read(contrastPath + u"/Range/Value", text)) return ToneReadResult::NoContrast;
    raw.contrast = ReadDecimalInteger(text);
    if (!read(gammaPath + u"/Range/Value", text)) return ToneReadResult::NoGamma;
    raw.gamma = ReadCLocaleNumber(text);
    return ToneReadResult::Read;
}

std::u16string ChannelPath(const std::u16string& streamPath, const char16_t* element, const char16_t* channel)
{
    // For the element Brightness and the channel Red this appends
    // //Brightness[@DependsOnValue='Red'] to the stream's path.
    return streamPath + u"//" + element + u"[@DependsOnValue='" + channel + u"']";
}

LONG ReadLevel(const SettingsTextReader& read, const std::u16string& path, LONG fallback)
{
    std::u16string text;
    // The fallback is for a missing element only; a text without digits reads as 0.
    return read(path, text) ? ReadDecimalInteger(text) : fallback;
}

}  // namespace

ToneReadResult ReadStreamToneValues(const SettingsTextReader& read, const std::u16string& streamPath, bool colourStream,
                                    StreamTone& tone)
{
    StreamTone result;
    std::u16string text;
    // Only the presence of the value counts, its text is not used. Gray streams skip the lookup.
    const bool perChannel = colourStream && read(streamPath + u"//RGBChannel/Enum/Value", text);
    if (!perChannel) {
        RawTone raw;
        const ToneReadResult r = ReadRawTone(read, streamPath + u"//Brightness", streamPath + u"//Contrast",
                                             streamPath + u"//GammaCorrection", raw);
        if (r != ToneReadResult::Read) return r;
        for (ToneValues& channel : result.channels) {
            channel.brightness = HeldToByte(raw.brightness);
            channel.contrast = HeldToByte(raw.contrast);
            channel.gamma = raw.gamma;
        }
    } else {
        static constexpr const char16_t* kNames[] = {u"Main", u"Red", u"Green", u"Blue"};
        RawTone raw[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const ToneReadResult r = ReadRawTone(read, ChannelPath(streamPath, u"Brightness", kNames[i]),
                                                 ChannelPath(streamPath, u"Contrast", kNames[i]),
                                                 ChannelPath(streamPath, u"GammaCorrection", kNames[i]), raw[i]);
            if (r != ToneReadResult::Read) return r;
        }
        for (std::size_t c = 0; c < kGammaChannels; ++c) {
            // raw[0] holds Main, so channel 0 takes raw[1], which is Red, and channel 2 takes
            // raw[3], Blue.
            result.channels[c] = CombineChannelTone(raw[0].brightness, raw[0].contrast, raw[0].gamma,
                                                    raw[c + 1].brightness, raw[c + 1].contrast, raw[c + 1].gamma);
        }
    }
    result.whiteLevel = ReadLevel(read, streamPath + u"//WhiteLevel/Range/Value", 255);
    result.blackLevel = ReadLevel(read, streamPath + u"//BlackLevel/Range/Value", 0);
    tone = result;
    return ToneReadResult::Read;
}
