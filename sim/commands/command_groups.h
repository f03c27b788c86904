#pragma once

// The groups of engine commands. Each group lives in its own file and adds
// its handlers to the table; DefaultCommandTable() (default_command_table.cpp)
// calls every group. A new group is a new file with its Register function,
// declared here and called there.
#include "sim/engine/command_table.h"

namespace sim {

// INQUIRY of both generations: the identity block from the model profile.
void RegisterIdentityCommands(CommandTable& table);
// REQUEST SENSE of both generations: the pending sense, cleared once read.
void RegisterSenseCommands(CommandTable& table);
// TEST UNIT READY (classic; the second generation asks with REQUEST SENSE).
void RegisterUnitControlCommands(CommandTable& table);
// READ and SEND of both generations, dispatched by data type to the handlers
// groups register in table.DataTypes().
void RegisterDataTransferCommands(CommandTable& table);
// RESERVE and RELEASE UNIT of both generations and the firmware reset.
void RegisterReservationCommands(CommandTable& table);
// The NVRAM block: READ and SEND of both generations.
void RegisterNVRAMCommands(CommandTable& table);
// The power timers: sleep, power-off and ERP time.
void RegisterPowerTimerCommands(CommandTable& table);
// Calibration: its format, its start, progress and number of steps.
void RegisterCalibrationCommands(CommandTable& table);
// The firmware flash transfer, captured as one image.
void RegisterFlashCommands(CommandTable& table);
// Buttons, the indicator and the input tray.
void RegisterPanelCommands(CommandTable& table);
// The LCD's display frames and string entries.
void RegisterLCDCommands(CommandTable& table);
// The post-imprinter's records, settings, controls and ink.
void RegisterImprinterCommands(CommandTable& table);
// SET WINDOW of both generations (the window parsed and kept), SCAN and
// OBJECT POSITION (classic).
void RegisterWindowCommands(CommandTable& table);
// The tables sent with a window: gamma, colour matrix, JPEG quantisation
// tables, truncation lengths, image-processing parameters, ultrasonic
// sensors.
void RegisterScanTableCommands(CommandTable& table);
// Media check (classic) and GET STATUS (media, double-feed button), the
// double-feed button reset, paper control, the duplex transfer mode.
void RegisterMediaCommands(CommandTable& table);
// The lamp (classic switch, status of both generations) and the background
// raster.
void RegisterLampCommands(CommandTable& table);
// READ of image data (type 0) of both generations: the image engine
// (sim/engine/image_engine.h).
void RegisterImageDataCommands(CommandTable& table);

}  // namespace sim
