#pragma once

// The scanner object every part of the service makes: the base object with
// the driver unloaded when the device goes away.
#include <functional>

#include "hal/service/pyr_hal_scanner_base.h"
#include "platform/base/mutex.h"

class CPYRHALScanner : public CPYRHALScannerBase {
public:
    CPYRHALScanner(IHALScannerParent* pParent, const std::u16string& strSymbolicName,
                   const std::u16string& strDriverFileName, const std::u16string& strFirmwareUpdater, bool bInternal);
    ~CPYRHALScanner() override;
    BOOL IsFirmwareForUpdate() override { return FALSE; }
    // The button poll of the internal object.
    DWORD ScannerThread() override;
    // At an arrival: the stale installations of the model go.
    void DeviceEvent(DWORD dwEventType, const std::u16string& strDeviceName, const GUID& guid) override;

    // The instance's friendly name as the poll names the launcher's events
    // (the service module reads it from the device key, guarded there).
    void SetFriendlyNameSource(std::function<std::u16string()> source) J82_EXCLUDES(m_friendlyNameLock);
    std::u16string FriendlyName() J82_EXCLUDES(m_friendlyNameLock);

private:
    // Guards the source: set on the service thread, called by the button
    // poll's thread. Held while the source runs, which takes the module's
    // friendly-name lock (taken after this one) and nothing else; never
    // across a driver call or a wait.
    platform::Mutex m_friendlyNameLock;
    std::function<std::u16string()> m_friendlyNameSource J82_GUARDED_BY(m_friendlyNameLock);
};
