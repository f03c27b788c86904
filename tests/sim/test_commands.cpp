/*
 * Adds a read and a write of any length to the engine's default command table, so that tests can
 * move known data. TestBlock stores the length at the offset where both handlers load it. The read
 * answers with a computed pattern; the write appends what it receives to a shared list under a
 * mutex.
 */
#include "tests/sim/test_commands.h"

#include "sim/engine/big_endian.h"

namespace simtest {

std::vector<std::uint8_t> TestReadPattern(std::uint32_t length)
{
    std::vector<std::uint8_t> bytes(length);
    for (std::uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7);
    return bytes;
}

sim::CommandTable TableWithTestCommands(std::shared_ptr<WrittenData> written)
{
    sim::CommandTable table = sim::DefaultCommandTable();
    table.Register(sim::CommandGeneration::Second, kTestRead, [](sim::CommandContext& ctx) {
        return sim::CommandResult::In(TestReadPattern(sim::LoadBE32(ctx.block.Bytes(), 7)));
    });
    // Both lambdas hold the shared pointer, so the list lives as long as the handlers do.
    table.Register(sim::CommandGeneration::Second, kTestWrite, [written](sim::CommandContext& ctx) {
        return sim::CommandResult::Out(sim::LoadBE32(ctx.block.Bytes(), 7),
                                       [written](sim::CommandContext&, std::span<const std::uint8_t> data) {
                                           std::lock_guard<std::mutex> lock(written->mutex);
                                           written->writes.emplace_back(data.begin(), data.end());
                                           return sim::CommandStatus{};
                                       });
    });
    return table;
}

Block12 TestBlock(std::uint8_t opcode, std::uint32_t length)
{
    Block12 block{};
    block[0] = opcode;
    sim::StoreBE32(block, 7, length);
    return block;
}

}  // namespace simtest
