#pragma once

// Devices of the stand-in: the device tree, SetupAPI and the configuration
// manager over it, and device files with the still-image driver's I/O
// controls, over the base.
#include "platform/devices/cfgmgr.h"
#include "platform/devices/device_io.h"
#include "platform/devices/device_tree.h"
#include "platform/devices/setup_api.h"
#include "platform/devices/usbscan.h"
#include "platform/windows.h"
