#include "hal/service/pyr_hal_scanner.h"

CPYRHALScanner::CPYRHALScanner(IHALScannerParent* pParent, const std::u16string& strSymbolicName,
                               const std::u16string& strDriverFileName, const std::u16string& strFirmwareUpdater,
                               bool bInternal)
    : CPYRHALScannerBase(pParent, strSymbolicName, strDriverFileName, strFirmwareUpdater, bInternal)
{
    m_bUnloadLLDOnDeviceRemove = true;
}

CPYRHALScanner::~CPYRHALScanner() { EndScannerThread(); }
