/*
 * Fills an imprinter record from document texts fetched through a reader by XPath. The enabled
 * flag is settled first and ends the work when false; otherwise one reused string carries each
 * value to its conversion. The imprint text is split into escapes and a body, whose names are then
 * filled in. That step has to come before the counter digits, which depend on the counter flag it
 * sets.
 */
#include "driver/settings/imprinter_conversion.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "driver/settings/imprinter_text.h"
#include "driver/settings/settings_number_text.h"

namespace {

// The parentheses make [1] pick the first item of the whole document; without them it would pick
// the first Item under each List.
constexpr char16_t kIsSetPath[] = u"(//Imprinters/List/Item)[1]/@IsSet";
constexpr char16_t kTextPath[] = u"//Imprinters/List/Item/PrinterEscString";
constexpr char16_t kPrinterModePath[] = u"//Imprinters/List/Item/PrinterMode/Enum/Value";
constexpr char16_t kTopOffsetPath[] = u"//Imprinters/List/Item/TopOffset/Range/Value";
constexpr char16_t kCounterStartPath[] = u"//Imprinters/List/Item/CounterStart/Range/Value";
constexpr char16_t kPagesPath[] = u"//Imprinters/List/Item/Pages/Range/Value";
constexpr char16_t kCleaningPath[] = u"//Imprinters/List/Item/Cleaning/Enum/Value[@IsCurrent=\"true\"]";
constexpr char16_t kFontRotationsPath[] = u"//Imprinters/List/Item/FontRotations/Enum/Value[@IsCurrent=\"true\"]";
constexpr char16_t kFontTypePath[] = u"//Imprinters/List/Item/FontType/Enum/Value[@IsCurrent=\"true\"]";
constexpr char16_t kFontStylePath[] = u"//Imprinters/List/Item/FontStyle/Enum/Value[@IsCurrent=\"true\"]";
constexpr char16_t kCounterDigitsPath[] = u"//Imprinters/List/Item/CounterDigits/Range/Value";

// Counter digits with a counter escape and no CounterDigits value.
constexpr BYTE kDefaultCounterDigits = 1;

bool IsImprinterWhiteSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// A decimal integer as ReadDecimalInteger reads it, held to 64 bits.
LONGLONG ReadDecimalInteger64(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsImprinterWhiteSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    // The magnitude is gathered unsigned, since the negative range reaches 2^63, one more than the
    // positive range.
    const ULONGLONG limit = negative ? ULONGLONG{1} << 63
                                     : static_cast<ULONGLONG>(std::numeric_limits<LONGLONG>::max());
    ULONGLONG magnitude = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        const unsigned digit = text[i] - u'0';
        // Holds the value at the limit instead of wrapping. For the positive limit
        // 9223372036854775807, 922337203685477580 followed by 7 still fits, while followed by 8 it
        // exceeds (limit - 8) / 10 and becomes the limit, where further digits keep it.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    if (!negative) return static_cast<LONGLONG>(magnitude);
    // 2^63 has no positive LONGLONG to negate, so the minimum is returned directly.
    return magnitude == limit ? std::numeric_limits<LONGLONG>::min() : -static_cast<LONGLONG>(magnitude);
}

BYTE ReadByte(std::u16string_view text)
{
    // Clamped before the cast, which alone would turn 300 into 44 rather than 255.
    return static_cast<BYTE>(std::clamp<LONG>(ReadDecimalInteger(text), 0, 255));
}

float ReadFloat(std::u16string_view text)
{
    const double value = ReadCLocaleNumber(text);
    // Infinity and NaN become 0. A finite value beyond the float range, such as 1e39, is clamped
    // as a double below, because casting it unclamped would be undefined.
    if (!std::isfinite(value)) return 0.0f;
    constexpr double kMax = std::numeric_limits<float>::max();
    return static_cast<float>(std::clamp(value, -kMax, kMax));
}

void ReadImprintText(const std::u16string& text, ImprintNameSource& names, ImprinterParam& param)
{
    const ImprintEscapes escapes = SplitImprintEscapes(text);
    param.bDatePresent = escapes.datePresent;
    param.bTimePresent = escapes.timePresent;
    param.bCounterPresent = escapes.counterPresent;
    param.strDateSeparator = escapes.dateSeparator;
    param.strTimeSeparator = escapes.timeSeparator;
    param.byDateTimeMode = DateTimeModeOf(escapes.datePresent, escapes.timePresent, !escapes.dateSeparator.empty(),
                                          !escapes.timeSeparator.empty());
    param.strImprintText = FillImprintNames(escapes.body, param.strFileName, names);
}

}  // namespace

bool ReadImprinterParam(const SettingsTextReader& read, ImprintNameSource& names, ImprinterParam& param)
{
    if (!read) return false;
    std::u16string text;
    param.bEnabled = read(kIsSetPath, text) && text == u"true";
    if (!param.bEnabled) return true;

    if (read(kTextPath, text)) ReadImprintText(text, names, param);
    if (read(kPrinterModePath, text)) param.byPrinterMode = ReadByte(text);
    if (read(kTopOffsetPath, text)) param.fTopOffset = ReadFloat(text);
    if (read(kCounterStartPath, text)) param.llCounterStart = ReadDecimalInteger64(text);
    if (read(kPagesPath, text)) param.bSinglePage = ReadDecimalInteger(text) == 1;
    if (read(kCleaningPath, text)) param.bCleaning = text == u"On";
    if (read(kFontRotationsPath, text)) param.lFontRotation = ReadDecimalInteger(text);
    if (read(kFontTypePath, text)) param.byFontType = ReadByte(text);
    if (read(kFontStylePath, text)) param.bFixedFont = text == u"Fixed";
    // When the document has no imprint text, the flag still holds its earlier value, and that
    // value decides here.
    if (!param.bCounterPresent) {
        param.byCounterDigits = 0;
    } else {
        param.byCounterDigits = read(kCounterDigitsPath, text) ? ReadByte(text) : kDefaultCounterDigits;
    }
    return true;
}
