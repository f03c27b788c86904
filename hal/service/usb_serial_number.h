#pragma once

// The USB serial number of the scanner whose driver key is given, read
// from the hub it is plugged into: every host controller "\\.\HCD0" to
// "\\.\HCD9", their root hubs and the hubs below them, port by port.
#include <string>

#include "platform/windows.h"

// Empty when no device with these identifiers and this driver key
// ("{class}\NNNN", compared without regard to case) hangs below a host
// controller, or when it has no serial number.
std::u16string GetUsbDeviceSerialNumber(WORD vendorId, WORD productId, const std::u16string& driverKeyName);

// The identifiers of a device path's "vid_XXXX&pid_XXXX" (lower-cased
// first); false when it has none.
bool ReadUsbIdentifiers(const std::u16string& devicePath, WORD& vendorId, WORD& productId);
