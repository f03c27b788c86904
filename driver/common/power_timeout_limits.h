#pragma once

// The power-timer limits of the model (minutes), process-wide: set by an
// open from the supported settings and the registry's sleep-range override,
// read by the session's timer clamps and the settings model's defaults.
#include <string>

#include "platform/windows.h"

struct PowerTimeoutLimits {
    WORD sleepMinimum = 0;
    WORD sleepMaximum = 240;
    WORD sleepDefault = 15;
    WORD offMinimum = 0;
    WORD offMaximum = 4320;
    WORD offDefault = 0;
    WORD erpMinimum = 0;
    WORD erpMaximum = 4320;
    WORD erpDefault = 0;
};

constexpr BYTE kPowerOffLimitsLoaded = 0x01;
constexpr BYTE kSleepLimitsLoaded = 0x02;
constexpr BYTE kERPLimitsLoaded = 0x04;

// Loads the limits for the model named by the device key's HAL_MODEL; the
// flags say which were loaded (0 without the supported-settings resource).
BYTE LoadPowerTimeoutLimitsFor(const std::u16string& halModel);
PowerTimeoutLimits CurrentPowerTimeoutLimits();
// Back to the values before the first load (for tests).
void ResetPowerTimeoutLimits();

// True when DisablePowerOff under HKLM\software\lumexa (64-bit view) is
// non-zero.
bool IsPowerOffDisabled();
