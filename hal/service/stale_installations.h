#pragma once

// At the arrival of a still-image device of the model (or of a
// root-enumerated one) the service removes what earlier installations left:
// copies of the HAL program in the model's program folder that no device
// key names as its HAL_PATH, with their services and COM registrations, and
// TWAIN data sources (with their .dll) that no device key names.
#include <string>

#include "platform/windows.h"

// Whether a device key of the imaging class holds the path under the value
// name (REG_SZ, or REG_EXPAND_SZ expanded; both compared normalised: lower
// case, one backslash between folders).
bool IsPathInAnyDeviceKey(const std::u16string& valueName, const std::u16string& path);

// The removal for the arrival of deviceName, for the instance whose
// SymbolicName is given and whose program runs from modulePath.
void RemoveStaleInstallationsOnArrival(const std::u16string& symbolicName, const std::u16string& deviceName,
                                       const std::u16string& modulePath);
