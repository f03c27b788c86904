#pragma once

// The page setting of an imprinter job (AVDT_IMPR_PAGE_SETTING): its flags
// byte and the record handed to the command layer's SetImprPageSettingNew,
// which turns the length at bytes 3-6 from host order to big-endian itself.
#include <cstdint>
#include <vector>

#include "platform/windows.h"

namespace ImprPageFlag {
inline constexpr BYTE Always = 0x01;
inline constexpr BYTE Counter = 0x06;
inline constexpr BYTE DateOrTime = 0x08;
}  // namespace ImprPageFlag

// Bits 4-6: the date and time mode 1 to 5 (mode x 0x10); 0 for mode 0 and for
// any mode above 5.
BYTE ImprDateTimeModeFlags(BYTE byDateTimeMode);

// 8 bytes (length 8, the flags at byte 7) for a single page, else 9 bytes
// (length 9, the flags, then 0). The length at bytes 3-6 in host order.
std::vector<std::uint8_t> BuildImprPageSettingRecord(BYTE byFlags, bool bSinglePage);
