/*
 * Reads the usage counters out of the scanner's information XML and tells which of them can be
 * reset, both from one constant table. CountersOf turns each table name into a path, asks the XML
 * store for its text and collects the pairs, while the two name functions walk the same table and
 * heed its flag. A counter added to the table is therefore read, checked and listed without
 * another change.
 */
#include "tools/j82-scan/scanner_counters.h"

#include <array>

#include "platform/base/wide_string.h"
#include "support/xml/msxml6_store_stl.h"

namespace j82scan {

namespace {

struct CounterName {
    const char* name;
    bool resettable;
};

// In the order of the information document.
constexpr std::array<CounterName, 13> kCounters = {{
    {"PadScanCount", true},
    {"RollerScanCount", true},
    {"ADFCount", false},
    {"ADFSimplexCount", true},
    {"ADFDuplexCount", true},
    {"ADFMultifeedCount", true},
    {"ADFJamCount", true},
    {"CleanCounter", true},
    {"FlatbedScanCount", true},
    {"ClearRollerScanCount", true},
    {"ReverseRollerCount", true},
    {"PickupRollerCount", true},
    {"FrictionRollerCount", true},
}};

}  // namespace

std::vector<std::pair<std::string, std::string>> CountersOf(const std::u16string& information)
{
    std::vector<std::pair<std::string, std::string>> counters;
    MSXML6StoreSTL store;
    if (information.empty() || !store.ParseXML(information.c_str())) return counters;
    for (const CounterName& counter : kCounters) {
        const std::u16string path = u"/PYRScanner/" + platform::Utf8ToUtf16(counter.name);
        std::u16string value;
        // A counter the document does not hold is left out instead of shown as zero, so the result
        // can be shorter than the table.
        if (store.SetContext(path.c_str()) && store.GetText(value)) {
            counters.emplace_back(counter.name, platform::Utf16ToUtf8(value));
        }
    }
    return counters;
}

bool IsResettableCounter(const std::string& name)
{
    for (const CounterName& counter : kCounters) {
        if (counter.resettable && name == counter.name) return true;
    }
    return false;
}

std::string ResettableCounterNames()
{
    std::string names;
    for (const CounterName& counter : kCounters) {
        if (!counter.resettable) continue;
        if (!names.empty()) names += ", ";
        names += counter.name;
    }
    return names;
}

}  // namespace j82scan
