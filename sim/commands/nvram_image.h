#pragma once

// The engine's NVRAM block in its wire form: where each value the profile
// gives lives in the 167 bytes (multi-byte numbers big-endian), the block as
// the engine holds it now, and the replies of its READ in both generations.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sim/engine/command_block.h"
#include "sim/engine/engine_state.h"
#include "sim/engine/model_profile.h"

namespace sim {

using NVRAMBlock = std::array<std::uint8_t, kNVRAMBlockSize>;

namespace nvram_offset {
constexpr std::size_t kPadScanCount = 0;
constexpr std::size_t kADFSimplexScanCount = 4;
constexpr std::size_t kADFDuplexScanCount = 8;
constexpr std::size_t kFlatbedScanCount = 12;
constexpr std::size_t kBornMonth = 28;
constexpr std::size_t kBornDay = 30;
constexpr std::size_t kBornYear = 32;
constexpr std::size_t kFirstScanMonth = 34;
constexpr std::size_t kFirstScanDay = 36;
constexpr std::size_t kFirstScanYear = 38;
constexpr std::size_t kSerialNumber = 46;  // 24 characters
constexpr std::size_t kSerialNumberLength = 24;
constexpr std::size_t kPowerSavingTime = 70;
constexpr std::size_t kRollerCount = 73;
constexpr std::size_t kMultifeedCount = 77;
constexpr std::size_t kJamCount = 81;
constexpr std::size_t kPowerOffTime = 122;
constexpr std::size_t kERPTime = 148;
}  // namespace nvram_offset

// The block as shipped: the profile's values.
NVRAMBlock NVRAMImage(const ModelProfile& profile);

// The block the engine holds: the one last written, else the shipped one.
NVRAMBlock CurrentNVRAM(const EngineState& state, const ModelProfile& profile);
// The block to change in place (taken from the profile on first use).
NVRAMBlock& WritableNVRAM(EngineState& state, const ModelProfile& profile);

// The READ reply: classic, the block itself; second generation, the header
// the profile chooses and the block (172 or 171 bytes, or the announced size
// when that is larger, padded with zeros).
std::vector<std::uint8_t> NVRAMReadReply(CommandGeneration generation, const NVRAMBlock& block,
                                         const ModelProfile& profile);

// The second generation's SEND payload: 0, 0, 2, its length 174 and the
// qualifier 0x12 (16-bit each), then the block.
constexpr std::size_t kNVRAMSendNewLength = 174;
constexpr std::size_t kNVRAMSendNewHeaderLength = 7;
constexpr std::uint16_t kNVRAMQualifier = 0x12;

}  // namespace sim
