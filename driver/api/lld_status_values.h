#pragma once

// The states of a driver object's session, as the status request reports
// them.
#include "platform/windows.h"

constexpr DWORD PYRLLD_STATUS_CLOSED = 0;       // the device is not open
constexpr DWORD PYRLLD_STATUS_OPEN = 1;         // open, not locked
constexpr DWORD PYRLLD_STATUS_LOCKED = 2;       // locked by the caller: scans and maintenance may run
constexpr DWORD PYRLLD_STATUS_WARMING_UP = 3;   // a read ended on a warming lamp
constexpr DWORD PYRLLD_STATUS_SCANNING = 4;     // image data is being handed out
constexpr DWORD PYRLLD_STATUS_CALIBRATING = 5;  // calibration runs
