/*
 * Corrects stored timer values that break the rules and sends only those that must change. Sleep
 * goes first, because its resulting value is the lower bound for the two off timers.
 */
#include "driver/session/power_timer_clamp.h"

#include <algorithm>

namespace {

// With no sender, or when the send fails, the stored value stays as it was.
void SendIf(const std::function<bool(WORD)>& send, WORD value, WORD& stored)
{
    if (send && send(value)) stored = value;
}

// The power-off rule, shared by the power-off and the ERP timer.
void ClampOffTimer(const PowerTimerRules& rules, bool limitsValid, WORD minimum, WORD maximum, WORD sleep, WORD& value,
                   const std::function<bool(WORD)>& send)
{
    if (rules.powerOffDisabled) {
        // A disabled power-off stays off: a zero time is never raised into
        // the limits.
        if (value != 0) SendIf(send, 0, value);
        return;
    }
    if (!limitsValid) return;
    // std::clamp needs a low bound no greater than the high one; with limits 10 and 5 both become
    // 10.
    WORD wanted = std::clamp(value, minimum, std::max(minimum, maximum));
    // With limits 5 to 60 and sleep 15, a stored 3 is clamped to 5, then raised to 15 and sent.
    if (wanted != 0 && (rules.limitFlags & kSleepLimitsLoaded) != 0) wanted = std::max(wanted, sleep);
    if (wanted != value) SendIf(send, wanted, value);
}

}  // namespace

void ClampPowerTimers(const PowerTimerRules& rules, PowerTimerValues& values, const PowerTimerSenders& send)
{
    const PowerTimeoutLimits& l = rules.limits;
    if ((rules.limitFlags & kSleepLimitsLoaded) != 0) {
        if (values.sleep > l.sleepMaximum) SendIf(send.sleep, l.sleepMaximum, values.sleep);
        if (values.sleep < l.sleepMinimum) SendIf(send.sleep, l.sleepMinimum, values.sleep);
    }
    if (rules.hasPowerOffTimer) {
        ClampOffTimer(rules, (rules.limitFlags & kPowerOffLimitsLoaded) != 0, l.offMinimum, l.offMaximum, values.sleep,
                      values.off, send.off);
    }
    if (rules.hasERPTimer) {
        ClampOffTimer(rules, (rules.limitFlags & kERPLimitsLoaded) != 0, l.erpMinimum, l.erpMaximum, values.sleep,
                      values.erp, send.erp);
    }
}
