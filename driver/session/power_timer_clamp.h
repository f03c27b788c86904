#pragma once

// The power timers an open brings into the model's limits: the stored
// sleep, power-off and ERP times (minutes) of the scanner's NVRAM, the
// limits and which of them are valid, and the sends that change a timer.
#include <functional>

#include "driver/common/power_timeout_limits.h"
#include "platform/windows.h"

struct PowerTimerValues {
    WORD sleep = 0;
    WORD off = 0;
    WORD erp = 0;
    bool operator==(const PowerTimerValues&) const = default;
};

struct PowerTimerRules {
    BYTE limitFlags = 0;  // kSleepLimitsLoaded, kPowerOffLimitsLoaded, kERPLimitsLoaded
    PowerTimeoutLimits limits;
    bool hasPowerOffTimer = false;
    bool hasERPTimer = false;
    bool powerOffDisabled = false;
};

// Each true when the scanner took the value.
struct PowerTimerSenders {
    std::function<bool(WORD)> sleep;
    std::function<bool(WORD)> off;
    std::function<bool(WORD)> erp;
};

// Sleep: above the maximum it is sent as the maximum, then below the
// minimum as the minimum. Power-off and ERP (when the scanner has them):
// with power-off disabled a non-zero time is sent as 0 and a zero time stays
// 0; else, with valid limits, the time is clamped into them, a non-zero
// result raised to at least the sleep time (when the sleep limits are
// valid), and sent when it changed. A value changes only when it was sent.
void ClampPowerTimers(const PowerTimerRules& rules, PowerTimerValues& values, const PowerTimerSenders& send);
