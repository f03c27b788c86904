#pragma once

// CUSBDevice: the device file of the USB still-image driver. Adds the two
// bulk pipes with their reset and cancel, the vendor and product identifiers
// read from the device path, and an open that first drains stale data from
// the bulk-in pipe.
#include "driver/device/device.h"

class CUSBDevice : public CDevice {
public:
    // Pipe numbers of the pipe requests.
    static constexpr DWORD kReadPipe = READ_DATA_PIPE;    // 1, bulk-in
    static constexpr DWORD kWritePipe = WRITE_DATA_PIPE;  // 2, bulk-out
    // The drain at open: reads of kDrainReadSize bytes with kDrainTimeout,
    // at most kDrainReadLimit of them.
    static constexpr DWORD kDrainReadSize = 1024;
    static constexpr DWORD kDrainTimeout = 100;
    static constexpr DWORD kDrainReadLimit = 0x100000;

    CUSBDevice();
    ~CUSBDevice() override;

    J82_LOG_CLIENT_OVERRIDES(u"USB Device")

public:
    using CDevice::Open;
    void UniqueNameChanged() override;
    bool IoErrorOccurred(DWORD dwError, int nRetry, int nDirection) override;
    // The plain open, then with bFlush the drain: true when the device is
    // open and its bulk-in pipe ran dry.
    virtual bool Open(bool bFlush);

    bool ResetPipe(DWORD dwPipe);
    bool CancelPipe(DWORD dwPipe);

    DWORD VID() const { return m_dwVID; }
    DWORD PID() const { return m_dwPID; }

protected:
    DWORD m_dwVID = 0;
    DWORD m_dwPID = 0;
    // How many drain reads may bring data before the open gives up (tests
    // lower it).
    DWORD m_dwDrainReadLimit = kDrainReadLimit;
};
