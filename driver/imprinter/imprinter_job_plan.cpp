/*
 * Turns an imprinter parameter record into the payloads of one job. The digits, the separators and
 * the text are rasterised in that order, because the pitch and width measured on the digits go
 * into the separator layout, whose date and time length goes with the text length into the overall
 * layout. That layout gives both fonts their orientation byte and feeds the parameter record. The
 * page flags are gathered along the way and must be complete before the page setting record is
 * built.
 */
#include "driver/imprinter/imprinter_job_plan.h"

#include <string>

#include "driver/imprinter/impr_digit_font_payload.h"
#include "driver/imprinter/impr_page_setting_payload.h"
#include "driver/imprinter/impr_parameter_record.h"
#include "driver/imprinter/impr_print_out_payload.h"
#include "driver/imprinter/imprint_ansi_text.h"
#include "driver/imprinter/imprint_layout.h"
#include "driver/imprinter/imprint_rasterizer.h"
#include "driver/imprinter/separator_layout.h"

namespace {

constexpr char kDigits[] = "0123456789";

// The imprint text with the blanks that part it from the date and time (at
// 90 degrees, before it) and from the counter (at 270 degrees, after it).
std::string ComposeImprintText(const ImprinterParam& param)
{
    const std::string text = ImprintNarrowText(param.strImprintText);
    std::string composed;
    // An empty text gets no blank and stays empty, and at 0 and 180 degrees none is added; at 90
    // degrees with a date, "A1" becomes " A1".
    if ((param.bDatePresent || param.bTimePresent) && !text.empty() && param.lFontRotation == 90) composed = " ";
    composed += text;
    if (param.bCounterPresent && !text.empty() && param.lFontRotation == 270) composed += " ";
    // The blanks are added before the fit, so they count as part of the text it is given.
    return FitImprintText(composed, kImprintTextBufferSize);
}

}  // namespace

ImprinterJobPlan PlanImprinterJob(const ImprinterParam& param)
{
    const LONG rotation = param.lFontRotation;
    const bool dateOrTime = param.bDatePresent || param.bTimePresent;
    const bool anyField = param.bCounterPresent || dateOrTime;

    BYTE flags = ImprPageFlag::Always;
    const LONG top = ImprintTopPosition(param.fTopOffset);
    if (dateOrTime) flags |= ImprPageFlag::DateOrTime;

    const std::string composed = ComposeImprintText(param);
    // Decided from the imprint text alone, but passed to all three rasterisations, digits and
    // separators included.
    const bool doubleByte = HoldsDoubleByteCharacters(composed);

    // The digits the counter, the date and the time are composed from.
    GlyphStrip digits;
    LONG digitWidth = 0;
    DWORD digitLength = 0;
    if (anyField) {
        LONG widths[1] = {0};
        RasterizeImprintText(ImprintTextKind::Digits, rotation, param.byFontType, digits, widths, digitLength, kDigits,
                             doubleByte, param.bFixedFont);
        digitWidth = widths[0];
    }
    // The strip holds the ten characters of kDigits, so a tenth of its length is one digit's
    // pitch. The division truncates: a length of 165 gives 16. Without a field the length is still
    // 0, and so is the pitch.
    const LONG digitPitch = static_cast<LONG>(digitLength / 10);

    // The separators between the date and time fields.
    flags |= ImprDateTimeModeFlags(param.byDateTimeMode);
    const bool dateSeparatorSet = !param.strDateSeparator.empty();
    const bool timeSeparatorSet = !param.strTimeSeparator.empty();
    GlyphStrip separators;
    SeparatorWidths separatorWidths{};
    // Keeps a date and time length of 0 when neither is present, and LayOutImprint below is then
    // given that 0.
    SeparatorLayout separatorLayout;
    if (dateOrTime) {
        const std::string separatorText =
            SeparatorTextFor(param.byDateTimeMode, dateSeparatorSet ? ImprintNarrowText(param.strDateSeparator) : "",
                             timeSeparatorSet ? ImprintNarrowText(param.strTimeSeparator) : "");
        DWORD separatorLength = 0;
        RasterizeImprintText(ImprintTextKind::Separators, rotation, param.byFontType, separators, separatorWidths,
                             separatorLength, separatorText, doubleByte, param.bFixedFont);
        separatorLayout = LayOutSeparators(param.byDateTimeMode, rotation, dateSeparatorSet, timeSeparatorSet,
                                           separatorWidths, separatorLength, digitPitch, digitWidth);
    }

    // The text itself.
    GlyphStrip text;
    LONG textWidths[1] = {0};
    DWORD textLength = 0;
    RasterizeImprintText(ImprintTextKind::ImprintText, rotation, param.byFontType, text, textWidths, textLength,
                         composed, doubleByte, param.bFixedFont);

    const ImprintLayout layout =
        LayOutImprint(rotation, top, separatorLayout.lDateTimeLength, textLength, param.byCounterDigits, digitPitch);
    if (param.bCounterPresent) flags |= ImprPageFlag::Counter;

    ImprinterJobPlan plan;
    plan.pageSetting = BuildImprPageSettingRecord(flags, param.bSinglePage);
    if (anyField) {
        plan.digitFont = BuildImprDigitFontPayload(layout.byOrientation, digitWidth, digitPitch, digits, digitLength);
    }
    plan.printOut = BuildImprPrintOutPayload(text, textWidths[0], textLength);
    if (dateOrTime) {
        const bool upright = rotation == 0 || rotation == 180;
        // The layout holds (cell, width); at 0 and 180 degrees each pair goes out the other way
        // round, (10, 4) as (4, 10).
        const SeparatorGlyphEntries entries = upright ? ExchangeEntryBytes(separatorLayout.entries)
                                                      : separatorLayout.entries;
        plan.separatorFont = BuildImprSeparatorFontPayload(layout.byOrientation, entries, separators, separatorWidths);
    }
    plan.parameter =
        BuildImprParameterRecord(param.bCounterPresent, param.llCounterStart, param.byCounterDigits, layout);
    return plan;
}
