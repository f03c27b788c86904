#pragma once

// The resource ids (type "BINARY") of the model's default firmware images,
// process-wide, set by the model's driver object. A slave id of 0 means the
// model has no slave image.
#include "platform/windows.h"

void SetDefaultFirmwareIds(unsigned masterId, unsigned slaveId);
unsigned DefaultMasterFirmwareId();
unsigned DefaultSlaveFirmwareId();
