#pragma once

// The usage counters a client may set, by the name of their element in the
// PYRScanner information document, and the NVRAM field each one is kept in.
#include <optional>
#include <string_view>

#include "driver/device/engine_nvram_data.h"

std::optional<DWordField> CounterFieldOf(std::u16string_view nodeName);
