#pragma once

// CScannerEnum: the scanners of this model among the present still-image
// devices. It walks the device interfaces of the still-image class and keeps
// the paths that name the vendor and product identifiers it was given (the
// caller sets them; 0xFFFF as VID matches nothing, as PID any product of the
// vendor).
#include <string>
#include <vector>

#include "platform/windows.h"
#include "support/logging/log_client.h"

class CScannerEnum {
public:
    static constexpr DWORD kAnyId = 0xFFFF;

    CScannerEnum();
    ~CScannerEnum();

    J82_LOG_CLIENT_METHODS(u"Scanner Enumerator")

public:
    // True when at least one path matched; the list holds the matches in the
    // order found. The walk ends at the first index without a path.
    bool FindScanners();
    bool RecognizeDevice(const std::u16string& strPath);
    const std::vector<std::u16string>& GetDeviceList() const { return m_DeviceList; }

    DWORD m_dwVID = 0;
    DWORD m_dwPID = 0;

    CScannerEnum(const CScannerEnum&) = delete;
    CScannerEnum& operator=(const CScannerEnum&) = delete;

private:
    std::vector<std::u16string> m_DeviceList;
};
