#pragma once

// Faults a test arms on a simulated device.
//
// A phase fault strikes the next operation of its phase (optionally only for
// one opcode), `times` times in a row:
//   Error          the operation completes at once with `error` (5, 31, 433,
//                  995, 1167, ...);
//   NeverComplete  the operation stays pending until it is cancelled (request
//                  cancel, pipe cancel or unplug);
//   ShortTransfer  the operation moves only `bytes` bytes (command: that many
//                  block bytes are taken, the command does not run; data-out:
//                  the engine ends its data phase after them; data-in and
//                  status: the engine sends that many and drops the rest of
//                  the phase).
//   Delayed        (bulk-in phases: data-in and status) the engine sends what
//                  the read would have received, but the completion is held
//                  until the test releases it (SimulatedDevice::
//                  ReleaseDelayed), and then it completes successfully with
//                  those bytes. The transfer is under way: neither a request
//                  cancel nor a pipe cancel stops it; a request cancel aimed
//                  at it is answered at the release, after the completion
//                  (1168: the request was no longer pending). Unplugging
//                  completes both with 1167. On the command and data-out
//                  phases it acts as NeverComplete.
// An Error, NeverComplete or Delayed abandons the command it strikes: what
// the engine still had to take or send for it (beyond the bytes a delayed
// read carries) is dropped, so the next command starts clean (stale data is a
// fault of its own).
//
// A check-condition fault makes the next command (of an opcode, optionally;
// after `after` such commands passed) end in CHECK CONDITION with the given
// sense; a read command first sends
// `partialBytes` of its data (none: a zero-length data transfer).
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/win_types.h"
#include "sim/engine/sense_data.h"

namespace sim {

enum class Phase : std::uint8_t { Command, DataOut, DataIn, Status };
enum class FaultKind : std::uint8_t { Error, NeverComplete, ShortTransfer, Delayed };

struct PhaseFault {
    Phase phase = Phase::Command;
    FaultKind kind = FaultKind::Error;
    DWORD error = 0;                     // Error
    std::uint32_t bytes = 0;             // ShortTransfer
    std::optional<std::uint8_t> opcode;  // only commands with this opcode
    std::uint32_t times = 1;
};

struct CheckConditionFault {
    SenseData sense;
    std::uint32_t partialBytes = 0;
    std::optional<std::uint8_t> opcode;
    std::uint32_t times = 1;
    // Commands it matches that pass before it strikes.
    std::uint32_t after = 0;
};

// The armed faults of one device (guarded by the device's lock).
class FaultPlan {
public:
    void Arm(const PhaseFault& fault) { m_phaseFaults.push_back(fault); }
    void Arm(const CheckConditionFault& fault) { m_checkFaults.push_back(fault); }
    void Clear();

    // The first armed fault for this phase and opcode, used up once.
    std::optional<PhaseFault> Take(Phase phase, std::uint8_t opcode);
    std::optional<CheckConditionFault> TakeCheckCondition(std::uint8_t opcode);

private:
    std::vector<PhaseFault> m_phaseFaults;
    std::vector<CheckConditionFault> m_checkFaults;
};

}  // namespace sim
