#pragma once

// Reading a stream's gamma texts, matrix text and tone values out of the
// current-settings document.
//
// The boundary to the document: the settings object's conversion hands in
// a SettingsTextReader over its current-settings store and the set stream's
// absolute path as GetCurrentNodePath builds it. The reader gets absolute
// XPaths (the stream's path followed by "//Gamma/EightBit/Red" and so on)
// and answers with the text of the first node that matches, false when
// none does; over the store that is its GetString of the path:
//
//     SettingsTextReader read = [&store](const std::u16string& xpath, std::u16string& text) {
//         BSTR value = nullptr;
//         if (!store.GetString(xpath.c_str(), value)) return false;
//         text = value != nullptr ? value : u"";
//         SysFreeString(value);
//         return true;
//     };
//
// Everything past that, the relative paths, the number reading under the
// "C" locale, the choice between one tone for all channels and per-channel
// tones, is done here and needs no store. The conversion reads the tables
// and the matrix (ReadStreamGammaTables, ReadStreamMatrix) and the tone
// values (ReadStreamTone), and once the window is complete runs the tables
// through ApplyToneCurve with the table width of the engine.
//
// Each reader leaves its output unchanged when it fails.
#include <functional>
#include <string>

#include "driver/settings/gamma_matrix_ops.h"
#include "driver/settings/tone_curve.h"

using SettingsTextReader = std::function<bool(const std::u16string& xpath, std::u16string& text)>;

enum class ToneReadResult {
    Read,
    NoBrightness,
    NoContrast,
    NoGamma,
};

// Tone values of a stream. Gray and line-art streams, and colour streams
// without an RGBChannel value, take "//Brightness/Range/Value",
// "//Contrast/Range/Value" and "//GammaCorrection/Range/Value" for all three
// channels. A colour stream with an RGBChannel value combines the "Main"
// values with each channel's own (CombineChannelTone). The black and white
// levels default to 0 and 255.
ToneReadResult ReadStreamToneValues(const SettingsTextReader& read, const std::u16string& streamPath, bool colourStream,
                                    StreamTone& tone);

// The gamma tables of a stream: a colour stream's Red, Green and Blue texts
// into tables 0, 1, 2; otherwise its Gray text, parsed into all three.
template <class Settings>
bool ReadStreamGammaTables(Settings* self, const SettingsTextReader& read, const std::u16string& streamPath,
                           bool colourStream, GammaEntryWidth width, GammaTables& tables)
{
    struct Source {
        const char16_t* element;
        const char16_t* missing;
        const char16_t* unparsed;
    };
    static constexpr Source kColour[kGammaChannels] = {
        {u"Red", u"ConvertXmlToSettings cannot find red gamma table",
         u"ConvertXmlToSettings failed to parse red gamma table"},
        {u"Green", u"ConvertXmlToSettings cannot find green gamma table",
         u"ConvertXmlToSettings failed to parse green gamma table"},
        {u"Blue", u"ConvertXmlToSettings cannot find blue gamma table",
         u"ConvertXmlToSettings failed to parse blue gamma table"},
    };
    static constexpr Source kGray = {u"Gray", u"ConvertXmlToSettings cannot find gray gamma table",
                                     u"ConvertXmlToSettings failed to parse gray gamma table"};

    GammaTables parsed{};
    std::u16string text;
    for (std::size_t channel = 0; channel < kGammaChannels; ++channel) {
        const Source& source = colourStream ? kColour[channel] : kGray;
        if (colourStream || channel == 0) {
            if (!read(streamPath + u"//Gamma/EightBit/" + source.element, text)) {
                LOG_ERROR_OF(self, source.missing);
                return false;
            }
        }
        if (!ParseGammaOf(self, text.c_str(), parsed[channel].data(), width)) {
            LOG_ERROR_OF(self, source.unparsed);
            return false;
        }
    }
    tables = parsed;
    return true;
}

// The stream's colour matrix, "//Matrix/TwelveBitMatrix".
template <class Settings>
bool ReadStreamMatrix(Settings* self, const SettingsTextReader& read, const std::u16string& streamPath,
                      ColourMatrix& matrix)
{
    std::u16string text;
    if (!read(streamPath + u"//Matrix/TwelveBitMatrix", text)) {
        LOG_ERROR_OF(self, u"ConvertXmlToSettings failed to find 3x3 matrix");
        return false;
    }
    ColourMatrix parsed{};
    if (!ParseMatrixOf(self, text.c_str(), parsed.data())) {
        LOG_ERROR_OF(self, u"ConvertXmlToSettings failed to parse 3x3 matrix");
        return false;
    }
    matrix = parsed;
    return true;
}

// ReadStreamToneValues with its error messages.
template <class Settings>
bool ReadStreamTone(Settings* self, const SettingsTextReader& read, const std::u16string& streamPath, bool colourStream,
                    StreamTone& tone)
{
    switch (ReadStreamToneValues(read, streamPath, colourStream, tone)) {
    case ToneReadResult::Read: return true;
    case ToneReadResult::NoBrightness:
        LOG_ERROR_OF(self, u"ConvertXmlToSettings failed to find current Brightness value");
        break;
    case ToneReadResult::NoContrast:
        LOG_ERROR_OF(self, u"ConvertXmlToSettings failed to find current Contrast value");
        break;
    case ToneReadResult::NoGamma: LOG_ERROR_OF(self, u"ConvertXmlToSettings failed to find current Gamma value"); break;
    }
    return false;
}
