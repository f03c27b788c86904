#include "driver/session_hooks.h"

// The diagnostics-configuration sink is not part of the library yet: starting
// and stopping it does nothing, and nothing is logged.
void StartDriverDiagnosticsSink() {}

void StopDriverDiagnosticsSink() {}

// The device-online event of the HAL service is not looked for yet, so no
// scanner counts as online and no open succeeds.
bool IsDeviceOnline(const std::u16string&) { return false; }
