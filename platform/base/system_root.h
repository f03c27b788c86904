#pragma once

// The system root: the folder that holds all machine state of the stand-in
// (registry, drive tree, named objects, device tree, services). It is
// J82_SYSROOT, or $HOME/.local/state/j82 when that is unset.
#include <string>

#include "platform/base/export.h"

namespace platform {

// The root as a POSIX path without a trailing slash; created when missing.
J82_PLATFORM_API std::string SystemRoot();

}  // namespace platform
