/*
 * Finds the NVRAM field behind a counter's element name by walking a fixed table. The match is
 * exact, including case, and a name outside the table gives an empty optional, which
 * ResetScannerCounter turns into LLD_ERR_INVALID_VALUE.
 */
#include "driver/maintenance/counter_fields.h"

#include <array>
#include <utility>

std::optional<DWordField> CounterFieldOf(std::u16string_view nodeName)
{
    using namespace NVRAMField;
    // PadScanCount and SeparationRollerScanCount share one field, so setting either changes both.
    static constexpr std::array<std::pair<std::u16string_view, DWordField>, 12> kCounters{{
        {u"PadScanCount", PadScanCount},
        {u"SeparationRollerScanCount", PadScanCount},
        {u"RollerScanCount", RollerCount},
        {u"ADFSimplexCount", ADFSingleModeScanCount},
        {u"ADFDuplexCount", ADFDuplexModeScanCount},
        {u"ADFMultifeedCount", MultifeedCount},
        {u"ADFJamCount", JamCount},
        {u"FlatbedScanCount", FletbedScanCount},
        {u"ReverseRollerCount", ReverseRollerCount},
        {u"PickupRollerCount", PickupRollerCount},
        {u"FrictionRollerCount", FrictionRollerCount},
        {u"CleanCounter", CleanCounter},
    }};
    for (const auto& [name, field] : kCounters) {
        if (name == nodeName) return field;
    }
    return std::nullopt;
}
