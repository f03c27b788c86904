/*
 * Runs ClampPowerTimers over a table of timer settings and checks both the values it leaves and
 * the values it sends. The function gets the rules, the current times and one send callback each
 * for the sleep, power-off and ERP timers. The callbacks here record what they are given and
 * answer whether the scanner accepted it. A row passes when the final times and all three send
 * lists match, so a needless send fails as much as a missing one.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/session/power_timer_clamp.h"

namespace {

// One list per timer. An empty list means that nothing was sent, which differs from a list holding
// 0.
struct Sent {
    std::vector<WORD> sleep, off, erp;
};

TEST(PowerTimerClamp, TimersAreBroughtIntoTheLimits)
{
    // The limits are the same for all rows; the flags of a row decide which of them count as
    // loaded.
    PowerTimeoutLimits limits;
    limits.sleepMinimum = 5;
    limits.sleepMaximum = 60;
    limits.offMinimum = 10;
    limits.offMaximum = 480;
    limits.erpMinimum = 15;
    limits.erpMaximum = 240;
    constexpr BYTE kAll = kSleepLimitsLoaded | kPowerOffLimitsLoaded | kERPLimitsLoaded;

    // A time is first brought into its own limits, then power-off and ERP are raised to the sleep
    // time if they are shorter. For {30, 12, 0} the 12 lies within 10 to 480 and stays, then rises
    // to 30, which is sent once. The raise needs the sleep limits to be loaded: without them a
    // power-off time of 20 stays below a sleep time of 200.
    struct Row {
        const char* what;
        BYTE flags;
        // A disabled power-off timer skips both steps: 120 is replaced by 0 and sent, while a time
        // that is already 0 causes no send.
        bool hasOff, hasERP, disabled, refuse;
        PowerTimerValues in, out;
        std::vector<WORD> sleep, off, erp;
    } rows[] = {
        {"within limits: nothing sent", kAll, true, true, false, false, {15, 120, 60}, {15, 120, 60}, {}, {}, {}},
        {"sleep above the maximum", kAll, false, false, false, false, {90, 0, 0}, {60, 0, 0}, {60}, {}, {}},
        {"sleep below the minimum", kAll, false, false, false, false, {1, 0, 0}, {5, 0, 0}, {5}, {}, {}},
        {"sleep limits not loaded",
         kPowerOffLimitsLoaded,
         false,
         false,
         false,
         false,
         {90, 0, 0},
         {90, 0, 0},
         {},
         {},
         {}},
        {"power-off clamped up, then to the sleep time",
         kAll,
         true,
         false,
         false,
         false,
         {30, 12, 0},
         {30, 30, 0},
         {},
         {30},
         {}},
        {"power-off above the maximum", kAll, true, false, false, false, {15, 900, 0}, {15, 480, 0}, {}, {480}, {}},
        {"power-off below its minimum", kAll, true, false, false, false, {5, 3, 0}, {5, 10, 0}, {}, {10}, {}},
        {"power-off without the sleep limits is not raised to sleep",
         kPowerOffLimitsLoaded,
         true,
         false,
         false,
         false,
         {200, 20, 0},
         {200, 20, 0},
         {},
         {},
         {}},
        {"power-off disabled: a set time is sent as 0",
         kAll,
         true,
         false,
         true,
         false,
         {15, 120, 0},
         {15, 0, 0},
         {},
         {0},
         {}},
        {"power-off disabled: 0 stays 0 and is not raised",
         kAll,
         true,
         false,
         true,
         false,
         {15, 0, 0},
         {15, 0, 0},
         {},
         {},
         {}},
        {"no power-off timer: its value is left",
         kAll,
         false,
         false,
         false,
         false,
         {15, 900, 0},
         {15, 900, 0},
         {},
         {},
         {}},
        {"ERP clamped and raised to sleep", kAll, false, true, false, false, {20, 0, 16}, {20, 0, 20}, {}, {}, {20}},
        {"ERP limits not loaded",
         kSleepLimitsLoaded,
         false,
         true,
         false,
         false,
         {20, 0, 999},
         {20, 0, 999},
         {},
         {},
         {}},
        {"a refused send changes nothing",
         kAll,
         true,
         true,
         false,
         true,
         {90, 900, 999},
         {90, 900, 999},
         {60},
         {480},
         {240}},
    };
    for (const Row& r : rows) {
        PowerTimerRules rules;
        rules.limitFlags = r.flags;
        rules.limits = limits;
        rules.hasPowerOffTimer = r.hasOff;
        rules.hasERPTimer = r.hasERP;
        rules.powerOffDisabled = r.disabled;
        // Created anew for each row, so the lists hold the sends of one call.
        Sent sent;
        const bool accept = !r.refuse;
        // The function changes the times in place, so it works on a copy and the row keeps its
        // input.
        PowerTimerValues values = r.in;
        // The callbacks are given in the order sleep, power-off, ERP. All three take a WORD, so
        // swapping two would still compile and would send a time to the wrong timer.
        ClampPowerTimers(rules, values,
                         {[&](WORD v) {
                              sent.sleep.push_back(v);
                              // The answer decides whether the new time is kept. When refused, 90
                              // stays 90 although 60 was sent, and the other two timers are still
                              // tried.
                              return accept;
                          },
                          [&](WORD v) {
                              sent.off.push_back(v);
                              return accept;
                          },
                          [&](WORD v) {
                              sent.erp.push_back(v);
                              return accept;
                          }});
        // With a refused send this has to equal the input, while the lists below still show the
        // attempts.
        EXPECT_EQ(values, r.out) << r.what;
        EXPECT_EQ(sent.sleep, r.sleep) << r.what;
        EXPECT_EQ(sent.off, r.off) << r.what;
        EXPECT_EQ(sent.erp, r.erp) << r.what;
    }
}

}  // namespace
