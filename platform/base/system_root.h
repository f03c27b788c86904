#pragma once

// The system root: the folder that holds all machine state of the stand-in
// (registry, drive tree, named objects, device tree, services). It is
// J82_SYSROOT, or $HOME/.local/state/j82 when that is unset.
#include <string>

#include "platform/base/export.h"

namespace platform {

// The root as a canonical POSIX path (absolute, without symbolic links,
// "." or ".." parts, repeated or trailing slashes), so that every process of
// one root names it alike however its environment spelled it; created when
// missing.
J82_PLATFORM_API std::string SystemRoot();

// The root that a process with these environment values uses (null: the
// variable is unset), canonical as far as its folders exist; a relative
// path counts from `folder`, the process's working folder. Empty when a
// relative path has no folder to count from.
J82_PLATFORM_API std::string SystemRootNamedBy(const char* sysroot, const char* home, const std::string& folder);

}  // namespace platform
