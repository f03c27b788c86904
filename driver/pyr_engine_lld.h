#pragma once

// The driver for scanner engines that speak the engine command set: it owns
// the device, the command layer and the settings, holds the session state and
// implements every operation of a driver object.
#include "driver/device/engine_interface.h"
#include "driver/device/usb_device.h"
#include "driver/pyr_base_lld.h"

class CPYREngineLLD : public CPYRBaseLLD {
public:
    explicit CPYREngineLLD(const std::u16string& devicePath);
    ~CPYREngineLLD() override;

    J82_LOG_CLIENT_METHODS(u"PYR Engine LLD")

public:
    DWORD DoControlCode(DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn,
                        size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut) override;
    void GetLastErrorString(std::u16string& strError, DWORD dwResult) override;

    // Session.
    virtual DWORD GetStatus();
    virtual DWORD LockScanner(const void* pvBufIn, size_t stSizeIn);
    virtual DWORD UnlockScanner();
    DWORD OpenScanner() override;
    DWORD CloseScanner() override;
    // Settings and information.
    virtual DWORD ResetCurrentSettings(BSTR* pstrXMLOut);
    virtual DWORD ResetHardware();
    virtual DWORD CancelOperation();
    virtual DWORD GetScannerInfoString(BSTR* pstrXMLOut);
    virtual DWORD GetScannerSupportedString(BSTR* pstrXMLOut);
    virtual DWORD GetScannerCurrentString(BSTR* pstrXMLOut);
    virtual DWORD SetScannerCurrentString(const WCHAR* strXMLIn);
    // Buttons, sensors, indicators, LCD.
    virtual DWORD PollSensor(void* pvBufOut, const WCHAR* strXMLIn);
    virtual DWORD PollButton(void* pvBufOut, const WCHAR* strXMLIn);
    virtual DWORD PollButtons(BSTR* pstrXMLOut);
    // Maintenance.
    virtual DWORD FindImprinter();
    virtual DWORD SetTrayHeight(WORD wHeight);
    virtual DWORD SendLCDString(WORD wLine, const WCHAR* strText);
    virtual DWORD StartCalibration(BSTR* pstrXMLOut);
    virtual DWORD GetCalibrationStatus(const void* pvBufIn, void* pvBufOut, size_t stSizeOut, BSTR* pstrXMLOut);
    virtual DWORD SendFirmware();
    virtual DWORD WriteFirmware(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn);
    virtual DWORD WriteDefaultFirmware();
    virtual DWORD GetIndicator(void* pvBufOut, size_t* pstSizeOut, const WCHAR* strXMLIn);
    virtual DWORD SetIndicator(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn);
    virtual DWORD ResetScannerCounter(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn);
    virtual DWORD ExecControl(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn);
    virtual DWORD SessionStateChanged(const void* pvBufIn, size_t stSizeIn);
    virtual DWORD WriteToLCD(const void* pvBufIn, size_t stSizeIn, const WCHAR* strXMLIn);

    // Reconnect after a session event closed the device handle: true while
    // the device object's handle is closed.
    virtual bool IsDeviceHandleClosed();
    // Reopens the device, draining stale data (its result is not used).
    virtual void ReopenDevice();

    DWORD PageNumber() const { return m_dwPageNumber; }
    WORD TrayHeight() const { return m_wTrayHeight; }

protected:
    // The device file and the command layer bound to it (SetDevice at open).
    CUSBDevice m_ScannerDevice;
    CEngineInterface m_EngineScanner;
    HANDLE m_hButtonThreadEvent = nullptr;
    std::u16string m_strOldDriverEventPrefix;
    bool m_bReconnect = true;
    DWORD m_dwBatchPageCounter = 1;
    DWORD m_dwPageNumber = 1;
    DWORD m_dwThreadWait = 1000;
    DWORD m_dwShortTimeout = 500;
    DWORD m_dwFlashTimeout = 120000;
    DWORD m_dwLongTimeout = 10000;
    DWORD m_dwReservationTimeout = 500;
    DWORD m_dwReadTimeout = 5000;
    DWORD m_dwWindowFormat = 0;
    bool m_bSecondGeneration = false;
    DWORD m_dwLineAlignment[4] = {1, 1, 8, 8};
    DWORD m_dwSetDeviceProbeTimeout = 0;
    bool m_bTrailingBackground = false;
    DWORD m_dwTrailingBackgroundTolerance = 0;
    WORD m_wTrayHeight = 0;
    const WCHAR* m_pLCDText = nullptr;
    WORD m_wLCDLine = 0;
    HANDLE m_hOldDriverEvent = nullptr;
    HANDLE m_hCalibrationStartEvent = nullptr;
};
