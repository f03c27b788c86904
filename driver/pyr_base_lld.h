#pragma once

// The driver object's first layer: what any scanner driver of the platform
// needs (device path and registry identity, the session's named objects,
// version texts, background cache, error document, default dispatch).
#include <string>

#include "driver/api/lld_status_values.h"
#include "driver/lld_api_log.h"
#include "platform/windows.h"
#include "support/logging/func_trace.h"
#include "support/logging/log_client.h"

class CPYRBaseLLD {
public:
    explicit CPYRBaseLLD(const std::u16string& devicePath);
    virtual ~CPYRBaseLLD();

    J82_LOG_CLIENT_METHODS(u"PYR Base LLD")

public:
    virtual DWORD DoControlCode(DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn,
                                size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut);
    virtual DWORD Read(BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut, DWORD* pdwBoundary);
    virtual bool DefaultTrue();
    // The power-timer limits of the model; flags of what was loaded.
    virtual BYTE LoadPowerTimeoutLimits();
    // The error document of a result code.
    virtual void GetLastError(std::u16string& strError, DWORD dwResult);
    virtual void GetLastErrorString(std::u16string& strError, DWORD dwResult);

    // The session operations the export layer calls; the engine layer
    // implements them.
    virtual DWORD OpenScanner();
    virtual DWORD CloseScanner();

    DWORD GetFirmwareVersion(BSTR* pstrOut);
    DWORD GetBackgroundData(void* pvBufOut, size_t* pstOutBuffSize, BSTR* pstrXMLOut);
    DWORD ReservedControl1(const WCHAR* strXMLIn, DWORD dwValue);
    DWORD ReservedControl2();

    // Sets the wake-up event when it exists (the requests marked for it in
    // the engine's control-code table, every open and every image-data
    // read).
    virtual void SignalWakeup();

    // The session's named objects (driver/session/). The device semaphore is
    // prefix + the device path's instance part; only its reserver releases
    // it.
    DWORD CreateDeviceSemaphore(const std::u16string& prefix);
    // 0 when reserved; 0x8008 when another holder kept it for the timeout,
    // 0x8009 for any other failure (the handle is closed in both cases).
    DWORD ReserveDeviceSemaphore(DWORD dwTimeout);
    // Gives back a reservation of this object (nothing when it holds none).
    void ReleaseDeviceSemaphore();
    void CloseDeviceSemaphore();
    // The wake-up event: name + FriendlyName without its first "#".
    DWORD OpenNamedEvent(const std::u16string& name);
    DWORD SignalWakeupTransaction();

    const std::u16string& DevicePath() const { return m_strDevicePath; }
    const std::u16string& FriendlyName() const { return m_strFriendlyName; }
    const std::u16string& HALModel() const { return m_strHALModel; }
    const std::u16string& TwainVersion() const { return m_strTwainVersion; }
    const std::u16string& DriverVersion() const { return m_strDriverVersion; }

    CPYRBaseLLD(const CPYRBaseLLD&) = delete;
    CPYRBaseLLD& operator=(const CPYRBaseLLD&) = delete;

protected:
    std::u16string m_strDevicePath;
    std::u16string m_strFriendlyName;
    std::u16string m_strHALModel;
    std::u16string m_strTwainPath;
    HANDLE m_hDeviceSemaphore = nullptr;
    HANDLE m_hWakeupEvent = nullptr;
    bool m_bDeviceSemaphoreHeld = false;
    std::u16string m_strSemaphorePrefix;
    DWORD m_dwBackgroundSize = 0;
    BYTE* m_pbyBackground = nullptr;
    BSTR m_strBackgroundMeta = nullptr;
    std::u16string m_strTwainVersion = u"X, X, X, X";
    std::u16string m_strDriverVersion = u"X, X, X, X";
    std::u16string m_strFirmwareVersion;
    std::u16string m_strSerialNumber;
    DWORD m_ulStatus = PYRLLD_STATUS_CLOSED;
    DWORD m_dwBoundary = 0;
    DWORD m_dwMaxColorChunk = 0x80000;
    DWORD m_dwMaxGrayChunk = 0x20000;
    DWORD m_dwMaxIndicatorValue = 9;
    DWORD m_dwNormalTimeout = 5000;
    DWORD m_dwCalibrationWaitUnit = 2000;
};
