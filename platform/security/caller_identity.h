#pragma once

// Internal: the SIDs an access check matches the calling thread by: its
// token (the thread's while it impersonates, else the process's) with the
// user and the enabled groups, and the groups it holds for deny only.
// Declared here, under the named objects' access check that asks for it;
// the tokens (platform/services/tokens.cpp) answer it.
#include <vector>

#include "platform/base/win_types.h"

namespace platform::services {

struct CallerIdentity {
    std::vector<std::vector<BYTE>> enabled;   // the user and the enabled groups
    std::vector<std::vector<BYTE>> denyOnly;  // matched by denying entries only
};

CallerIdentity CurrentCallerIdentity();

}  // namespace platform::services
