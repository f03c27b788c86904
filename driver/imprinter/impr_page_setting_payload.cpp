/*
 * Builds the page setting's mode bits and its record.
 */
#include "driver/imprinter/impr_page_setting_payload.h"

#include "driver/common/byte_order.h"

BYTE ImprDateTimeModeFlags(BYTE byDateTimeMode)
{
    // Mode 5 gives 0x50; mode 6 gives 0, as 0x60 is not a mode.
    if (byDateTimeMode < 1 || byDateTimeMode > 5) return 0;
    return static_cast<BYTE>(byDateTimeMode * 0x10);
}

std::vector<std::uint8_t> BuildImprPageSettingRecord(BYTE byFlags, bool bSinglePage)
{
    const std::size_t length = bSinglePage ? 8 : 9;
    std::vector<std::uint8_t> record(length, 0);
    record[2] = 1;
    StoreLE32(&record[3], static_cast<std::uint32_t>(length));
    // In the 9-byte form, byte 8 stays 0.
    record[7] = byFlags;
    return record;
}
