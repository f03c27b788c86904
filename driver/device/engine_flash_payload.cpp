/*
 * Puts the fixed 9-byte header in front of a copy of the firmware data, and answers no value when
 * the total would exceed 32 bits or memory runs out.
 */
#include "driver/device/engine_flash_payload.h"

#include <algorithm>
#include <limits>
#include <new>

#include "driver/common/byte_order.h"

std::optional<std::vector<std::uint8_t>> BuildFlashRAMNewPayload(std::span<const std::uint8_t> data)
{
    // Subtracting from the limit, instead of adding to the size, keeps the check itself from
    // wrapping round.
    if (data.size() > std::numeric_limits<std::uint32_t>::max() - kFlashRAMNewHeaderLength) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> payload;
    try {
        payload.resize(data.size() + kFlashRAMNewHeaderLength);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    // The resize zeroed the payload, so only the header bytes that are not zero need writing.
    payload[2] = 2;
    // For 256 data bytes this stores 00 00 01 00, while the whole payload is 265 bytes long.
    StoreBE32(&payload[3], static_cast<std::uint32_t>(data.size()));
    payload[8] = 2;
    std::copy(data.begin(), data.end(), payload.begin() + kFlashRAMNewHeaderLength);
    return payload;
}
