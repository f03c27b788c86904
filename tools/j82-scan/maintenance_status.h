#pragma once

// What the client reads of a calibration status document: the state, the
// progress while the calibration runs, and the scanner's error when it
// failed.
#include <string>

namespace j82scan {

struct MaintenanceStatus {
    enum State : unsigned {
        NotCalibrated = 0,
        Calibrated = 1,
        Started = 2,
        WaitingForTarget = 3,
        InProgress = 4,
        Complete = 5,
        CompleteWithError = 6,
        Canceled = 7,
    };
    unsigned state = NotCalibrated;
    int progress = -1;  // percent; -1 when the document shows none
    std::string status;
    std::string errorCode;
    std::string errorDescription;
};

// False when the document is not a maintenance status.
bool ParseMaintenanceStatus(const std::u16string& document, MaintenanceStatus& status);

}  // namespace j82scan
