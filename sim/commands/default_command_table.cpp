/*
 * Builds the command table by letting each group add its handlers to it, then returns it by value.
 */
#include "sim/commands/command_groups.h"

namespace sim {

CommandTable DefaultCommandTable()
{
    CommandTable table;
    RegisterIdentityCommands(table);
    RegisterSenseCommands(table);
    RegisterUnitControlCommands(table);
    // These handlers look up the data type when a command arrives, so groups called later can
    // still register their types.
    RegisterDataTransferCommands(table);
    RegisterReservationCommands(table);
    RegisterNVRAMCommands(table);
    RegisterPowerTimerCommands(table);
    RegisterCalibrationCommands(table);
    RegisterFlashCommands(table);
    RegisterPanelCommands(table);
    RegisterLCDCommands(table);
    RegisterImprinterCommands(table);
    RegisterWindowCommands(table);
    RegisterScanTableCommands(table);
    RegisterMediaCommands(table);
    RegisterLampCommands(table);
    RegisterImageDataCommands(table);
    return table;
}

}  // namespace sim
