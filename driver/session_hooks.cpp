#include "driver/session_hooks.h"

#include "support/diagnostics/diag_sink.h"

void StartDriverDiagnosticsSink() { StartDiagSink(u"Lumexa", u"J82"); }

void StopDriverDiagnosticsSink() { StopDiagSink(); }

// The device-online event of the HAL service is not looked for yet, so no
// scanner counts as online and no open succeeds.
bool IsDeviceOnline(const std::u16string&) { return false; }
