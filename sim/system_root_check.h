#pragma once

// Whether the system root (J82_SYSROOT, where every piece of machine state
// lives) can be used: the folder exists or can be made, and a file can be
// made in it. The programs check it first, so a read-only or missing root is
// reported as what it is and not as a scanner or a device that is missing.
#include <string>

namespace sim {

// Empty when the root can be used, else what is wrong: the folder and the
// cause ("the system root /x cannot be written: Read-only file system").
std::string SystemRootProblem();

}  // namespace sim
