/*
 * Adds to the base scanner the closing on removal, an early join of its thread, and the clearing
 * of stale installations.
 */
#include "hal/service/pyr_hal_scanner.h"

#include "hal/service/stale_installations.h"
#include "platform/files/modules.h"

CPYRHALScanner::CPYRHALScanner(IHALScannerParent* pParent, const std::u16string& strSymbolicName,
                               const std::u16string& strDriverFileName, const std::u16string& strFirmwareUpdater,
                               bool bInternal)
    : CPYRHALScannerBase(pParent, strSymbolicName, strDriverFileName, strFirmwareUpdater, bInternal)
{
    m_bUnloadLLDOnDeviceRemove = true;
}

// The thread may run this class's ScannerThread, so it must end before this class's members go.
CPYRHALScanner::~CPYRHALScanner() { JoinScannerThread(); }

void CPYRHALScanner::DeviceEvent(DWORD dwEventType, const std::u16string& strDeviceName, const GUID&)
{
    if (dwEventType != 0x8000) return;
    WCHAR path[260] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 260);
    // A result of 260 means a truncated path, so nothing is removed.
    if (length == 0 || length >= 260) return;
    RemoveStaleInstallationsOnArrival(SymbolicName(), strDeviceName, std::u16string(path, length));
}
