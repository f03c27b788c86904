#pragma once

// CJ82ScannerSettings: the settings object of the J82, the one the driver
// object creates. The model's own rules (its step of the scanner-data merge,
// the gray scan of Mono streams and its window changes) are its overrides.
#include "driver/settings/scanner_settings_engine.h"

class CJ82ScannerSettings : public CScannerSettings_Engine {
    J82_LOG_CLIENT_METHODS(u"CJ82ScannerSettings LLD settings")

public:
    CJ82ScannerSettings();
    ~CJ82ScannerSettings() override;
};
