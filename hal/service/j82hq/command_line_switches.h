#pragma once

// The registration switches of the command line: a word after "-" or "/",
// compared without regard to case, ending at a blank, a tab or the end.
#include <string_view>

enum class HalSwitch { None, UnregServer, RegServer, UnregServerPerUser, RegServerPerUser, Service };

// The first of the four registration words in line order; only when none
// is there, "Service".
HalSwitch FindHalSwitch(std::u16string_view line);
