/*
 * Gives the engine tests their view of the simulator's log and builds the command blocks they
 * expect to find in it. The log queries return copies in logged order, so a test can compare a
 * whole sequence at once.
 */
#include "tests/engine_ops/engine_ops_fixture.h"

namespace enginetest {

std::vector<Bytes> EngineOpsTest::Commands() const
{
    std::vector<Bytes> blocks;
    for (const sim::LogEntry& e : SimLog()) {
        if (e.phase == sim::LogPhase::Command) blocks.push_back(e.bytes);
    }
    return blocks;
}

std::vector<Bytes> EngineOpsTest::Commands(std::uint8_t opcode) const
{
    std::vector<Bytes> blocks;
    for (const Bytes& b : Commands()) {
        // An empty block is skipped first, because b[0] must not be read from it.
        if (!b.empty() && b[0] == opcode) blocks.push_back(b);
    }
    return blocks;
}

std::vector<Bytes> EngineOpsTest::DataOut() const
{
    std::vector<Bytes> data;
    for (const sim::LogEntry& e : SimLog()) {
        if (e.phase == sim::LogPhase::DataOut) data.push_back(e.bytes);
    }
    return data;
}

// The log is a single shared instance and not a member, which is why a const method can empty it.
void EngineOpsTest::ClearSimLog() const { sim::CommandLog::Instance().Clear(); }

Bytes NewBlock(std::uint8_t opcode, std::uint16_t dataType, std::uint32_t length)
{
    Bytes b(12, 0);
    b[0] = opcode;
    b[3] = static_cast<std::uint8_t>(dataType >> 8);
    b[4] = static_cast<std::uint8_t>(dataType);
    // The length goes big-endian into bytes 7-10: 36 gives 00 00 00 24.
    for (int i = 0; i < 4; ++i) b[7 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    return b;
}

Bytes ClassicBlock(std::uint8_t opcode, std::uint8_t dataType, std::uint16_t qualifier, std::uint32_t length)
{
    Bytes b(10, 0);
    b[0] = opcode;
    b[2] = dataType;
    b[4] = static_cast<std::uint8_t>(qualifier >> 8);
    b[5] = static_cast<std::uint8_t>(qualifier);
    // Only 24 bits of the length fit here, in bytes 6-8; higher bits are dropped.
    b[6] = static_cast<std::uint8_t>(length >> 16);
    b[7] = static_cast<std::uint8_t>(length >> 8);
    b[8] = static_cast<std::uint8_t>(length);
    return b;
}

}  // namespace enginetest
