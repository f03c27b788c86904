#pragma once

// Addresses in 32-bit fields. A 32-bit client (the launcher) hands its
// in-process servers records whose 32-bit fields hold addresses; in a 64-bit
// process an address does not fit, so such a field holds a token that this
// table turns back into the address. Both sides of a record go through it;
// in a 32-bit process a token is the address itself.
#include <cstdint>

#include "platform/base/export.h"

namespace platform {

// The token of an address (0 for null); the same address keeps its token
// until it is released.
J82_PLATFORM_API std::uint32_t TokenOfPointer(const void* pointer);
// The address of a token; null for 0 and for a value that is no token.
J82_PLATFORM_API void* PointerOfToken(std::uint32_t token);
J82_PLATFORM_API void ReleasePointerToken(std::uint32_t token);

}  // namespace platform
