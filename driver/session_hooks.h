#pragma once

// Points where the export layer meets the rest of the driver library: the
// diagnostics-configuration sink's start and stop, and the check that the
// HAL service reports the device present.
#include <string>

// Starts the sink for company "Lumexa" and application "J82" unless it runs.
void StartDriverDiagnosticsSink();
void StopDriverDiagnosticsSink();
bool IsDeviceOnline(const std::u16string& devicePath);
