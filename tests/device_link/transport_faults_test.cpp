// One injected failure per phase of a transaction: the code the command
// layer keeps, the pipe cancels and resets in their order, and which phases
// ran at all.
#include "driver/device/scanner_error_text.h"
#include "tests/common/device_link/link_fixture.h"
#include "tests/common/scoped_time_scale.h"

namespace linktest {
namespace {

using sim::FaultKind;
using sim::Phase;

// Runs one DoSCSICommand per table row with one fault injected into the simulated scanner. A
// PhaseCase holds the command, the fault and the expected outcome, and one test body serves all
// rows. The order in that body matters: the engine is bound first, then the fault is injected,
// then the command is sent, so binding can't use up the fault. Afterwards the result, the kept
// code, the pipe actions, the log and the simulator's timeline have to agree.
enum class Command { SecondRead, SecondWrite, ClassicTestUnitReady };

// Rows are filled by position, so the order of the fields is part of the table. A row with code 0
// has no failure line and expects a status read.
struct PhaseCase {
    const char* name;
    Command command;
    Phase phase;
    FaultKind kind;
    // Not used for NeverComplete, where the rows pass 0.
    DWORD value;  // the error, or the bytes of a short transfer
    DWORD code;   // 0: the command succeeds
    // The complete expected sequence; an empty list means that no pipe may be cancelled or reset.
    std::vector<std::string> pipeActions;
    const char16_t* failureLine;  // null: none
    // True once the status phase was reached, even if that phase is the one that fails.
    bool statusRead;
    // GoogleTest finds this by argument lookup and prints the row's name instead of the raw bytes
    // of the struct.
    friend void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }
};

// EngineTest is already a fixture, so only the parameter interface is added; TestWithParam would
// bring in a second testing::Test base.
class PhaseFailure : public EngineTest, public testing::WithParamInterface<PhaseCase> {};

TEST_P(PhaseFailure, SetsTheCodeAndCancelsAndResetsThePipesInOrder)
{
    const PhaseCase& c = GetParam();
    // Four rows run into this timeout; at one timeout each they wait about 2 s in sum instead of
    // 20 s.
    j82test::ScopedTimeScale fast(0.1);  // the 5000 ms command timeout lasts 500 ms
    // The two commands of the second generation need the new command set, the six-byte block the
    // classic one.
    Bind(c.command != Command::ClassicTestUnitReady);
    sim::PhaseFault fault;
    fault.phase = c.phase;
    fault.kind = c.kind;
    if (c.kind == FaultKind::Error) fault.error = c.value;
    if (c.kind == FaultKind::ShortTransfer) fault.bytes = c.value;
    device.Engine().InjectFault(fault);

    // Source of the write and target of the read; the classic command passes no buffer.
    std::array<BYTE, 8> data{1, 2, 3, 4, 5, 6, 7, 8};
    bool result = false;
    switch (c.command) {
    case Command::SecondRead:
        result = engine.DoSCSICommand(TestBlock(kTestRead, 8).data(), 12, data.data(), 8, CScannerBase::kDataIn);
        break;
    case Command::SecondWrite:
        result = engine.DoSCSICommand(TestBlock(kTestWrite, 8).data(), 12, data.data(), 8, CScannerBase::kDataOut);
        break;
    case Command::ClassicTestUnitReady: {
        // Six zero bytes are a whole TEST UNIT READY, whose opcode is 0. Without data the
        // transaction consists of a command and a status only.
        const std::array<BYTE, 6> block{};
        result = engine.DoSCSICommand(block.data(), 6, nullptr, 0, CScannerBase::kNoData);
        break;
    }
    }

    EXPECT_EQ(result, c.code == 0);
    EXPECT_EQ(engine.m_dwLastError, c.code);
    // Compares the whole list, so an extra, missing or swapped action fails.
    EXPECT_EQ(PipeActions(), c.pipeActions);
    if (c.failureLine != nullptr) {
        EXPECT_EQ(Lines(c.failureLine), 1u);
    }
    // A failed command or data phase ends the transaction before the status is read.
    EXPECT_EQ(Count(sim::LogPhase::Status) > 0, c.statusRead);
    // The text must be logged once for the code kept above, which ties the log to GetErrorText.
    if (c.code != 0) {
        EXPECT_EQ(Lines(u"Calling GetLastError(): " + GetErrorText(c.code)), 1u);
    }
    // Nothing stays pending in the engine.
    EXPECT_EQ(device.Engine().PendingRequestCount(), 0u);
}

using Actions = std::vector<std::string>;
// Each pipe is cancelled and then reset before the other is touched. Failed reads start with pipe
// 1, and so do the status faults, which all strike a read.
const Actions kReadPipesFirst{"cancel 1", "reset 1", "cancel 2", "reset 2"};
const Actions kWritePipeFirst{"cancel 2", "reset 2", "cancel 1", "reset 1"};
constexpr const char16_t* kCommandFailure = u"Detected Write Command Phase failure";
constexpr const char16_t* kReadFailure = u"Detected Read Data Phase failure";
constexpr const char16_t* kWriteFailure = u"Detected Write Data Phase failure";
constexpr const char16_t* kStatusFailure = u"Detected Read Status Phase failure";

// The same error can end differently by generation: 31 in the command phase fails the new command
// with 0x8000, but the classic one resets pipe 2, sends again and succeeds. The recovery also
// depends on the error, as 1167 is reopened while 433 fails at once. Error 87 in the read phase
// keeps code 1, the answer Win32ToScannerError gives for such an error with its flag true. The
// lambda makes the row names into test names, so they must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Phases, PhaseFailure,
    testing::Values(PhaseCase{"CommandGeneralFailure", Command::SecondRead, Phase::Command, FaultKind::Error, 31,
                              0x8000, Actions{"cancel 2"}, kCommandFailure, false},
                    PhaseCase{"CommandNeverCompletes", Command::SecondRead, Phase::Command, FaultKind::NeverComplete, 0,
                              0x8001, Actions{"cancel 2"}, kCommandFailure, false},
                    PhaseCase{"ClassicCommandNoSuchDevice", Command::ClassicTestUnitReady, Phase::Command,
                              FaultKind::Error, 433, 0x8000, Actions{"cancel 2"}, kCommandFailure, false},
                    // The classic command phase inherits the device's one recovery.
                    PhaseCase{"ClassicCommandNotConnectedIsReopenedAndSent", Command::ClassicTestUnitReady,
                              Phase::Command, FaultKind::Error, 1167, 0, Actions{}, nullptr, true},
                    PhaseCase{"ClassicCommandGeneralFailureResetsAndIsSent", Command::ClassicTestUnitReady,
                              Phase::Command, FaultKind::Error, 31, 0, Actions{"reset 2"}, nullptr, true},
                    PhaseCase{"ReadAborted", Command::SecondRead, Phase::DataIn, FaultKind::Error, 995, 0x8000,
                              kReadPipesFirst, kReadFailure, false},
                    PhaseCase{"ReadOtherErrorStaysUnknownAfterTheResets", Command::SecondRead, Phase::DataIn,
                              FaultKind::Error, 87, 1, kReadPipesFirst, kReadFailure, false},
                    PhaseCase{"ReadNeverCompletes", Command::SecondRead, Phase::DataIn, FaultKind::NeverComplete, 0,
                              0x8001, kReadPipesFirst, kReadFailure, false},
                    PhaseCase{"WriteGeneralFailure", Command::SecondWrite, Phase::DataOut, FaultKind::Error, 31, 0x8000,
                              kWritePipeFirst, kWriteFailure, false},
                    PhaseCase{"WriteNeverCompletes", Command::SecondWrite, Phase::DataOut, FaultKind::NeverComplete, 0,
                              0x8001, kWritePipeFirst, kWriteFailure, false},
                    PhaseCase{"StatusNotConnected", Command::SecondRead, Phase::Status, FaultKind::Error, 1167, 0x8000,
                              kReadPipesFirst, kStatusFailure, true},
                    PhaseCase{"StatusShort", Command::SecondRead, Phase::Status, FaultKind::ShortTransfer, 2, 1,
                              kReadPipesFirst, kStatusFailure, true},
                    PhaseCase{"StatusNeverCompletes", Command::SecondRead, Phase::Status, FaultKind::NeverComplete, 0,
                              0x8001, kReadPipesFirst, kStatusFailure, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace linktest
