#pragma once

// The installer log "C:\Log\CoInstaller.log": one line per call, written
// only when the folder C:\Log exists (it is never made).
#include "platform/windows.h"

// Appends "yyyy/mm/dd hh:mm:ss:000 PID:xxxxxxxx TID:xxxxxxxx " and the
// message (printf-style under the "C" locale), then CR LF. The thread's
// last error is the same afterwards.
void CoInstallerLog(const WCHAR* format, ...);
