#pragma once

// The engine's identity replies built from the model profile.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/engine/model_profile.h"

namespace sim {

// Second-generation reply: a header with the total length (bytes 3-4,
// big-endian) and the peripheral type (byte 5), string offsets at 8, 10 and
// 12, sizes at 19-35 and 48-50, resolutions at 58-63, table offsets at 66 and
// 68, pixel bounds at 70-75, the button count at 76, ability bytes 88-97, the
// background reference at 103-111 and the tray byte at 120; the strings at
// 128 (vendor, 8), 136 (product, 16) and 152 (revision, 4), the halftone
// table (count, then 10 indexes) at 156 and the error-diffusion count at 167.
constexpr std::size_t kSecondGenerationIdentitySize = 168;
std::vector<std::uint8_t> SecondGenerationIdentity(const ModelProfile& profile);

// Classic reply: the identity block itself with its 16-bit fields
// big-endian; the additional length (byte 4) announces 159 bytes in all.
constexpr std::size_t kClassicIdentitySize = 159;
std::vector<std::uint8_t> ClassicIdentity(const ModelProfile& profile);

}  // namespace sim
