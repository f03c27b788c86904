/*
 * Checks the identification at the front of the firmware images. With a slave, the identifiers of
 * both images must agree first; then each image must carry its own text behind them, and the first
 * mismatch decides the answer.
 */
#include "driver/firmware/firmware_images.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr std::size_t kIdentifiersLength = 8;
constexpr std::string_view kMasterText = "master firmware";
constexpr std::string_view kSlaveText = "slave firmware";

bool BeginsWithText(std::span<const BYTE> image, std::string_view text)
{
    // Keeps the comparison inside the image: the master needs at least 8 + 15 = 23 bytes, the
    // slave 8 + 14 = 22.
    if (image.size() < kIdentifiersLength + text.size()) return false;
    return std::equal(text.begin(), text.end(), image.begin() + kIdentifiersLength,
                      [](char c, BYTE b) { return static_cast<BYTE>(c) == b; });
}

}  // namespace

FirmwareImageCheck CheckFirmwareImageBytes(std::span<const BYTE> master, std::span<const BYTE> slave)
{
    if (!slave.empty()) {
        // The sizes are tested first because std::equal reads eight bytes from both images.
        if (master.size() < kIdentifiersLength || slave.size() < kIdentifiersLength ||
            !std::equal(master.begin(), master.begin() + kIdentifiersLength, slave.begin())) {
            return FirmwareImageCheck::DifferentIds;
        }
    }
    if (!BeginsWithText(master, kMasterText)) return FirmwareImageCheck::BadMaster;
    if (!slave.empty() && !BeginsWithText(slave, kSlaveText)) return FirmwareImageCheck::BadSlave;
    return FirmwareImageCheck::Good;
}
