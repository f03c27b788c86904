#pragma once

// The client's help text.
#include <cstdio>

namespace j82scan {

void PrintUsage(std::FILE* to);

}  // namespace j82scan
