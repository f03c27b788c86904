#include "sim/commands/command_groups.h"

namespace sim {

CommandTable DefaultCommandTable()
{
    CommandTable table;
    RegisterIdentityCommands(table);
    RegisterSenseCommands(table);
    RegisterUnitControlCommands(table);
    RegisterDataTransferCommands(table);
    RegisterImageDataCommands(table);
    return table;
}

}  // namespace sim
