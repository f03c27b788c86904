#pragma once

// Little-endian numbers in shared bytes, read and written byte by byte so the
// layout does not depend on the host's order or alignment.
#include <cstdint>

#include "platform/base/win_types.h"

namespace rasterbuffers {

inline void PutLe32(BYTE* at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

inline std::uint32_t GetLe32(const BYTE* at)
{
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return value;
}

inline void PutLe64(BYTE* at, std::uint64_t value)
{
    for (int i = 0; i < 8; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

inline std::uint64_t GetLe64(const BYTE* at)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return value;
}

}  // namespace rasterbuffers
