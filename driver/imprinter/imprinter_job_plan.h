#pragma once

// An imprinter job composed from the imprinter parameter record: every
// payload the job sends but the date and time, which the send takes from the
// local time when it reaches it. Composing renders the digits, the separators
// and the text; it sends nothing and keeps nothing.
#include <cstdint>
#include <optional>
#include <vector>

#include "driver/device/engine_imprinter_records.h"
#include "driver/settings/imprinter_param.h"

struct ImprinterJobPlan {
    // For SetImprPageSettingNew: 8 or 9 bytes, the length in host order.
    std::vector<std::uint8_t> pageSetting;
    // AVDT_IMPR_DIGIT_FONT, when the counter, the date or the time is present.
    std::optional<std::vector<std::uint8_t>> digitFont;
    // AVDT_IMPR_PRINT_OUT_DATA, always.
    std::vector<std::uint8_t> printOut;
    // AVDT_IMPR_SEPARATE_FONT, when the date or the time is present; its
    // glyph entries as they go out. The date and time go with it.
    std::optional<std::vector<std::uint8_t>> separatorFont;
    // For SetImprParameterNew, always.
    ImprParameterRecord parameter;
};

ImprinterJobPlan PlanImprinterJob(const ImprinterParam& param);
