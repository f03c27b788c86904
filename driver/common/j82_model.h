#pragma once

// The model's constants: the USB identifiers of the J82 (its installation
// data, the simulator's profile and the metadata template carry the same).
#include "platform/base/win_types.h"

inline constexpr DWORD kJ82UsbVendorId = 0x4A82;
inline constexpr DWORD kJ82UsbProductId = 0x0082;
