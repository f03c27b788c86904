#pragma once

// Services of older installations: whether one is installed, and stopping
// it (its process is killed when it does not stop in time). Everything is
// logged to the installer log.
#include <string>

#include "platform/windows.h"

// True when HKLM "SYSTEM\CurrentControlSet\services\" + name opens for
// reading.
bool IsServiceInstalled(const std::u16string& name);
// Sends the stop control and follows the state for up to 15000 ms, then
// kills the service's process. True when the service was seen stopped.
bool StopService(const std::u16string& name);
// "SERVICE_RUNNING 00000004" and the like; "Undefine %08X" for others.
std::u16string ServiceStateName(DWORD state);
std::u16string ServiceStartTypeName(DWORD startType);
