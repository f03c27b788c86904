#pragma once

// The engine's operations against the simulated J82: a command layer bound
// to it (EngineTest), with what the engine saw of each command: the blocks
// it received and the data it took.
#include <cstdint>
#include <vector>

#include "tests/common/device_link/link_fixture.h"

namespace enginetest {

using Bytes = std::vector<std::uint8_t>;

class EngineOpsTest : public linktest::EngineTest {
protected:
    using linktest::EngineTest::EngineTest;

    // The command blocks the engine received, in order (the automatic
    // REQUEST SENSE after a CHECK CONDITION included).
    std::vector<Bytes> Commands() const;
    // The blocks of one opcode.
    std::vector<Bytes> Commands(std::uint8_t opcode) const;
    // The data-out bytes the engine took, one entry per command.
    std::vector<Bytes> DataOut() const;
    // Forgets what the engine saw so far.
    void ClearSimLog() const;
};

// A second-generation block: opcode, the data type at 3-4 and the length at 7-10.
Bytes NewBlock(std::uint8_t opcode, std::uint16_t dataType, std::uint32_t length);
// A classic 10-byte block: opcode, the data type at 2, the qualifier at 4-5
// and the length at 6-8.
Bytes ClassicBlock(std::uint8_t opcode, std::uint8_t dataType, std::uint16_t qualifier, std::uint32_t length);

}  // namespace enginetest
