// READ of data type 0, image data, in both generations: the image engine
// answers (sim/engine/image_engine.h).
#include "sim/commands/command_groups.h"
#include "sim/engine/image_engine.h"

namespace sim {

namespace {

constexpr std::uint16_t kDataTypeImage = 0x00;

}  // namespace

void RegisterImageDataCommands(CommandTable& table)
{
    table.DataTypes().RegisterRead(kDataTypeImage, [](CommandContext& ctx, const DataTransfer& transfer) {
        return ImageEngineRead(ctx.profile, ctx.state, transfer.generation, transfer.length);
    });
}

}  // namespace sim
