// INQUIRY of both generations. The classic block carries its allocation
// length in byte 4, the second generation's in byte 10; the engine sends at
// most that many bytes of its identity reply.
#include <algorithm>

#include "sim/commands/command_groups.h"
#include "sim/commands/identity_block.h"
#include "sim/commands/opcodes.h"

namespace sim {

namespace {

std::vector<std::uint8_t> CutTo(std::vector<std::uint8_t> reply, std::size_t allocationLength)
{
    reply.resize(std::min(reply.size(), allocationLength));
    return reply;
}

CommandResult Inquiry(CommandContext& ctx)
{
    return CommandResult::In(CutTo(ClassicIdentity(ctx.profile), ctx.block.Byte(4)));
}

CommandResult InquiryNew(CommandContext& ctx)
{
    return CommandResult::In(CutTo(SecondGenerationIdentity(ctx.profile), ctx.block.Byte(10)));
}

}  // namespace

void RegisterIdentityCommands(CommandTable& table)
{
    table.Register(CommandGeneration::Classic, kOpInquiry, Inquiry);
    table.Register(CommandGeneration::Second, kOpInquiryNew, InquiryNew);
}

}  // namespace sim
