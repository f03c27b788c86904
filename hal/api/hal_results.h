#pragma once

// The HAL's own results. 12 and 170 are positive: success codes to COM, so
// clients compare the value itself.
#include "platform/windows.h"

// The driver call failed (its error document was logged and freed).
constexpr HRESULT kHalDriverFailed = 12;
// In use, or a lock from another session.
constexpr HRESULT kHalInUse = 170;
// A read without the driver lock, and a read to an unknown boundary level.
constexpr HRESULT kHalNotLocked = static_cast<HRESULT>(0xE0010001u);
constexpr HRESULT kHalUnknownLevel = static_cast<HRESULT>(0xE0010007u);
