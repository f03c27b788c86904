#pragma once

// The maker's common driver folder in front of the stand-in's Path, once
// per process: the marker variable (Lumexa2010 wherever it is used) says
// "true" once it was done.
#include <string>

#include "platform/windows.h"

// Puts this module's driver folder and ";" in front of Path unless the
// marker exists; false when Path is missing, empty or cannot be set (the
// marker is then left unset, so a later call tries again).
bool PrependToPath(const WCHAR* marker);
// The driver folder is the common program files folder + "Lumexa\"; then
// as PrependToPath, marking this module's prepend as done on success.
bool PrependDriverFolderToPath(const WCHAR* marker);

// This module's driver folder text (empty until built) and whether its
// prepend was done.
std::u16string DriverFolder();
bool DriverFolderPrepended();
