/*
 * Allocates and frames the buffer that the payload builders fill.
 */
#include "driver/imprinter/impr_payload_framing.h"

#include <algorithm>
#include <cassert>

#include "driver/common/byte_order.h"

std::vector<std::uint8_t> FramedImprPayload(std::size_t totalLength)
{
    assert(totalLength <= 0xFFFFFFFFu);
    // The minimum size keeps the framing writes below inside the buffer.
    std::vector<std::uint8_t> payload(std::max(totalLength, kImprPayloadHeaderLength), 0);
    payload[2] = 1;
    StoreBE32(&payload[3], static_cast<std::uint32_t>(totalLength));
    return payload;
}
