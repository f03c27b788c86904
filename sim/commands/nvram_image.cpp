/*
 * Builds an NVRAM block from the profile's values and wraps a block into a READ reply. The engine
 * state holds a block only after the first write; until then each reader gets a fresh image of the
 * profile. The SEND of the whole block and the power timers write through the same stored copy, so
 * a later READ shows either change.
 */
#include "sim/commands/nvram_image.h"

#include <algorithm>
#include <span>

#include "sim/engine/big_endian.h"

namespace sim {

namespace {

constexpr std::size_t kWordSizeHeaderLength = 5;  // 0, 0, 2, size (16 bits)
constexpr std::size_t kByteSizeHeaderLength = 4;  // 0, 0, 1, size (8 bits)

}  // namespace

NVRAMBlock NVRAMImage(const ModelProfile& profile)
{
    using namespace nvram_offset;
    const NVRAMValues& v = profile.nvram;
    // Zeroed first, so bytes without a profile value, such as 16 to 27, read as 0.
    NVRAMBlock b{};
    std::span<std::uint8_t> s(b);
    StoreBE32(s, kPadScanCount, v.padScanCount);
    StoreBE32(s, kADFSimplexScanCount, v.adfSimplexScanCount);
    StoreBE32(s, kADFDuplexScanCount, v.adfDuplexScanCount);
    StoreBE32(s, kFlatbedScanCount, v.flatbedScanCount);
    StoreBE16(s, kBornMonth, v.bornMonth);
    StoreBE16(s, kBornDay, v.bornDay);
    StoreBE16(s, kBornYear, v.bornYear);
    StoreBE16(s, kFirstScanMonth, v.firstScanMonth);
    StoreBE16(s, kFirstScanDay, v.firstScanDay);
    StoreBE16(s, kFirstScanYear, v.firstScanYear);
    // A longer serial is cut to 24 characters; a shorter one leaves zeros up to the sleep time at
    // byte 70.
    const std::size_t serial = std::min(v.serialNumber.size(), kSerialNumberLength);
    std::copy_n(v.serialNumber.begin(), serial, b.begin() + kSerialNumber);
    StoreBE16(s, kPowerSavingTime, v.powerSavingTime);
    StoreBE32(s, kRollerCount, v.rollerCount);
    StoreBE32(s, kMultifeedCount, v.multifeedCount);
    StoreBE32(s, kJamCount, v.jamCount);
    StoreBE16(s, kPowerOffTime, v.powerOffTime);
    StoreBE16(s, kERPTime, v.erpTime);
    return b;
}

NVRAMBlock CurrentNVRAM(const EngineState& state, const ModelProfile& profile)
{
    return state.nvram.written ? *state.nvram.written : NVRAMImage(profile);
}

NVRAMBlock& WritableNVRAM(EngineState& state, const ModelProfile& profile)
{
    // Seeding from the profile matters to a caller that changes only two bytes, as a power timer
    // does: the rest keeps its shipped values.
    if (!state.nvram.written) state.nvram.written = NVRAMImage(profile);
    return *state.nvram.written;
}

std::vector<std::uint8_t> NVRAMReadReply(CommandGeneration generation, const NVRAMBlock& block,
                                         const ModelProfile& profile)
{
    if (generation == CommandGeneration::Classic) return std::vector<std::uint8_t>(block.begin(), block.end());
    const bool wordSize = profile.nvramReplyHeader == NVRAMReplyHeader::WordSize;
    const std::size_t headerLength = wordSize ? kWordSizeHeaderLength : kByteSizeHeaderLength;
    const std::size_t natural = headerLength + block.size();
    const std::uint16_t announced = profile.nvramAnnouncedSize != 0 ? profile.nvramAnnouncedSize
                                                                    : static_cast<std::uint16_t>(natural);
    // With a 172-byte natural size, an announced 200 pads the reply to 200 bytes, while an
    // announced 100 changes only the header and the block still goes out whole.
    std::vector<std::uint8_t> reply(std::max<std::size_t>(natural, announced), 0);
    if (wordSize) {
        reply[2] = 2;
        StoreBE16(reply, 3, announced);
    } else {
        reply[2] = 1;
        reply[3] = static_cast<std::uint8_t>(announced);
    }
    std::copy(block.begin(), block.end(), reply.begin() + static_cast<std::ptrdiff_t>(headerLength));
    return reply;
}

}  // namespace sim
