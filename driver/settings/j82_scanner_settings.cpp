#include "driver/settings/j82_scanner_settings.h"

CJ82ScannerSettings::CJ82ScannerSettings() = default;

CJ82ScannerSettings::~CJ82ScannerSettings() = default;
