/*
 * Packs the fields of a local time into a fixed-size payload.
 */
#include "driver/imprinter/impr_date_time_payload.h"

#include "driver/common/byte_order.h"

std::array<std::uint8_t, kImprDateTimeLength> BuildImprDateTimePayload(const SYSTEMTIME& localTime)
{
    // Clearing the array leaves bytes 0 and 1 of the framing zero.
    std::array<std::uint8_t, kImprDateTimeLength> payload{};
    payload[2] = 1;
    StoreBE32(&payload[3], static_cast<std::uint32_t>(kImprDateTimeLength));
    // The year 2024 is 0x07E8, so byte 7 becomes 0x07 and byte 8 0xE8.
    StoreBE16(&payload[7], localTime.wYear);
    payload[9] = static_cast<std::uint8_t>(localTime.wMonth);
    payload[10] = static_cast<std::uint8_t>(localTime.wDay);
    payload[11] = static_cast<std::uint8_t>(localTime.wHour);
    payload[12] = static_cast<std::uint8_t>(localTime.wMinute);
    payload[13] = static_cast<std::uint8_t>(localTime.wSecond);
    return payload;
}
