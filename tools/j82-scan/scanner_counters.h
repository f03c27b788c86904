#pragma once

// The scanner's usage counters as the information document shows them, and
// the ones the driver resets by name.
#include <string>
#include <utility>
#include <vector>

namespace j82scan {

// The counters of an information document, in its order, as name and value;
// empty when the document is none.
std::vector<std::pair<std::string, std::string>> CountersOf(const std::u16string& information);

// True for a counter the driver sets in the scanner's memory (every counter
// but ADFCount, which adds up the simplex and duplex counts).
bool IsResettableCounter(const std::string& name);

// The names IsResettableCounter takes, separated by ", ".
std::string ResettableCounterNames();

}  // namespace j82scan
