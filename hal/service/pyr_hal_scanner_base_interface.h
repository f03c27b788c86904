#pragma once

// The scanner object's own interface: the bodies of the HAL interface's four
// methods, the object's client and owner, and the driver operations the
// service's other parts call. CPYRHALScannerBase implements it.
#include <string>

#include "platform/com/guid.h"
#include "platform/com/variant.h"
#include "platform/windows.h"

class IHALScannerParent;

class IPYRHALScannerBase {
public:
    virtual ~IPYRHALScannerBase() = default;

    virtual HRESULT raw_LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout) = 0;
    virtual HRESULT raw_UnlockScanner(LONG* lpStatus) = 0;
    virtual HRESULT raw_Control(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut) = 0;
    virtual HRESULT raw_Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary) = 0;
    // A session, power or device event of the service (codes: 0 stop, 1-8
    // session changes, 0x4004/0x4006/0x4012 power, 0x8000/0x8002/0x8004
    // the own device): the internal object starts or stops its button
    // poll, a client object passes the code to the driver.
    virtual DWORD SessionStateChanged(DWORD dwEventType) = 0;
    // The body of the scanner thread that StartScannerThread starts.
    virtual DWORD ScannerThread() = 0;
    virtual BOOL IsFirmwareForUpdate() = 0;
    virtual DWORD GetClientProcessId() = 0;
    virtual DWORD GetClientSessionId() = 0;
    virtual IHALScannerParent* GetParent() = 0;
    virtual BOOL IsCalibrationNeeded() = 0;
    virtual void EnableButtonPolling(BOOL bEnable) = 0;
    // A still-image device event the service received (the internal object
    // removes stale installations at an arrival).
    virtual void DeviceEvent(DWORD dwEventType, const std::u16string& strDeviceName, const GUID& guid) = 0;
    // The idle hook of the internal object: true when it has more idle work.
    virtual BOOL ServiceIdle(BOOL bFirst) = 0;

    virtual bool OpenScanner() = 0;
    virtual void CloseScanner() = 0;
    virtual void StartScannerThread() = 0;
    virtual void StopScannerThread() = 0;
    virtual DWORD ReadDisableButtons(const std::u16string& strModel) = 0;
    virtual int ReadFromLLD(void* pvDevHandle, BYTE* pbyBuffer, size_t* pstSize, BSTR* pstrMeta,
                            DWORD* pdwBoundary) = 0;
    virtual int UpdateCountersInRegistry(void* pvDevHandle) = 0;
    // Runs after every successful open of the scanner.
    virtual void OnScannerOpened() = 0;
};
