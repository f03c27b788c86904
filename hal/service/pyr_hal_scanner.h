#pragma once

// The scanner object every part of the service makes: the base object with
// the driver unloaded when the device goes away.
#include "hal/service/pyr_hal_scanner_base.h"

class CPYRHALScanner : public CPYRHALScannerBase {
public:
    CPYRHALScanner(IHALScannerParent* pParent, const std::u16string& strSymbolicName,
                   const std::u16string& strDriverFileName, const std::u16string& strFirmwareUpdater, bool bInternal);
    ~CPYRHALScanner() override;
    BOOL IsFirmwareForUpdate() override { return FALSE; }
};
