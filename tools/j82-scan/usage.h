#pragma once

// The client's help texts: the commands, and each command's options.
#include <cstdio>
#include <string>

#include "tools/j82-scan/arguments.h"

namespace j82scan {

void PrintUsage(std::FILE* to);
// The command's synopsis, its options and details, then `more` (what the
// scanner offers, for scan).
void PrintCommandHelp(const CommandSpec& command, std::FILE* to, const std::string& more = "");

}  // namespace j82scan
