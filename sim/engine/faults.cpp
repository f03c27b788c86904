/*
 * Picks the armed fault that strikes an operation, in the order of arming, and removes it after
 * its last strike.
 */
#include "sim/engine/faults.h"

namespace sim {

namespace {

template <typename Fault, typename Match>
std::optional<Fault> TakeFirst(std::vector<Fault>& faults, Match match)
{
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (!match(*it)) continue;
        Fault taken = *it;
        // With times 2 the first take leaves 1 and the second erases the fault; times 0 still
        // strikes once.
        if (it->times <= 1) faults.erase(it);
        else --it->times;
        return taken;
    }
    return std::nullopt;
}

}  // namespace

void FaultPlan::Clear()
{
    m_phaseFaults.clear();
    m_checkFaults.clear();
}

std::optional<PhaseFault> FaultPlan::Take(Phase phase, std::uint8_t opcode)
{
    return TakeFirst(m_phaseFaults,
                     [&](const PhaseFault& f) { return f.phase == phase && (!f.opcode || *f.opcode == opcode); });
}

std::optional<CheckConditionFault> FaultPlan::TakeCheckCondition(std::uint8_t opcode)
{
    for (CheckConditionFault& f : m_checkFaults) {
        // With after 2, two matching commands pass and the third is struck. Returning here lets
        // one command lower only one countdown.
        if ((!f.opcode || *f.opcode == opcode) && f.after > 0) {
            --f.after;
            return std::nullopt;
        }
    }
    return TakeFirst(m_checkFaults, [&](const CheckConditionFault& f) { return !f.opcode || *f.opcode == opcode; });
}

}  // namespace sim
