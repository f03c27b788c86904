#pragma once

// Process-wide slots for state a module must keep past its own unloading:
// a module that is loaded, unloaded and loaded again (by path) finds the
// slot it filled before, so state it may never free (it could still be read
// during static destruction) is made once per module, not once per load.
#include <string>

#include "platform/base/export.h"

namespace platform {

// The object kept under `key`, made by `create` at the key's first use;
// never freed. Safe from any thread.
J82_PLATFORM_API void* ProcessSlot(const std::string& key, void* (*create)());

}  // namespace platform
