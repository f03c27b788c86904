#pragma once

// The PYRMaintenanceStatus documents of a calibration: the status that
// GetCalibrationStatus answers, and the one StartCalibration answers. Each
// element on a line of its own ("\n"), the closing root tag without one.
#include <string>

#include "platform/windows.h"

// The maintenance states of a driver object.
inline constexpr DWORD kMaintenanceNotCalibrated = 0;
inline constexpr DWORD kMaintenanceCalibrated = 1;
inline constexpr DWORD kMaintenanceStarted = 2;
inline constexpr DWORD kMaintenanceWaitingForTarget = 3;
inline constexpr DWORD kMaintenanceInProgress = 4;
inline constexpr DWORD kMaintenanceComplete = 5;
inline constexpr DWORD kMaintenanceCompleteWithError = 6;
inline constexpr DWORD kMaintenanceCanceled = 7;

// The state's Status and StatusText texts ("Undefined" and "Undefined
// Calibration Status" for an unknown state).
const char16_t* MaintenanceStatusText(DWORD state);
const char16_t* MaintenanceStatusLongText(DWORD state);

// The status document: ErrorCode and ErrorDescription in state 6, Progress
// in state 4.
std::u16string BuildMaintenanceStatusDocument(DWORD state, DWORD errorCode, const std::u16string& errorDescription,
                                              BYTE progress);

// The document of a calibration that has just started.
std::u16string BuildCalibrationStartDocument(const std::u16string& scannerName);
