#pragma once

// The date and time an imprinter job starts from (AVDT_IMPR_DATE_TIME), 14
// bytes: framing (length 14), the year 16-bit big-endian at 7-8, then month,
// day, hour, minute and second, one byte each.
#include <array>
#include <cstdint>

#include "platform/windows.h"

inline constexpr std::size_t kImprDateTimeLength = 14;

std::array<std::uint8_t, kImprDateTimeLength> BuildImprDateTimePayload(const SYSTEMTIME& localTime);
