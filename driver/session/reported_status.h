#pragma once

// The state GetStatus reports for a locked session whose unit-ready test
// failed, by the command layer's last error: no paper (7) still reads as
// locked (2), a warming lamp as 3, anything else as open (1).
#include "platform/windows.h"

DWORD ReportedStatusOf(DWORD dwLastError);
