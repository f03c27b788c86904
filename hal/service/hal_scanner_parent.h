#pragma once

// The owner of a HAL scanner object: the COM object of a client's scanner
// object, or the service module for its internal one. The scanner object
// reaches it for the client check and for taking the buttons over.
#include "platform/windows.h"

class IPYRHALScannerBase;

class IHALScannerParent {
public:
    // The owner destroys its scanner object.
    virtual void ReleaseScanner() = 0;
    // Drops the scanner objects whose client process has ended.
    virtual void CheckClients() = 0;
    // The object's client takes the buttons over (processId is its process).
    virtual void RegisterScanner(IPYRHALScannerBase* scanner, DWORD processId) = 0;
    // ... and gives them back.
    virtual void UnregisterScanner(IPYRHALScannerBase* scanner) = 0;

protected:
    ~IHALScannerParent() = default;
};
