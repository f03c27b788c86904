#pragma once

// CDevice: one handle to a device file with overlapped reads, writes and
// I/O control calls, a timeout per transfer and one recovery attempt after
// certain errors.
//
// A transfer runs in attempts: each attempt makes its own event and
// OVERLAPPED record, starts the call and waits up to the timeout for a
// pending one. After a time-out (258) or a failed wait the attempt cancels
// the request and waits until the cancelled request has completed before it
// frees its record: nothing lands in the record or the caller's buffer once
// the transfer has returned. With retry, a failed attempt asks
// IoErrorOccurred whether to try once more.
#include <atomic>
#include <functional>
#include <string>

#include "platform/devices/devices.h"
#include "support/logging/log_client.h"

class CDevice {
public:
    // Direction codes handed to IoErrorOccurred.
    static constexpr int kDirectionRead = 1;
    static constexpr int kDirectionWrite = 2;
    static constexpr DWORD kDefaultTimeout = 10000;

    CDevice();
    // Closes the handle when it is still open.
    virtual ~CDevice();

    J82_LOG_CLIENT_METHODS(u"Device Driver")

public:
    virtual bool DeviceIoControl(DWORD dwIoControlCode, void* pvInBuffer, DWORD dwInBufferSize, void* pvOutBuffer,
                                 DWORD dwOutBufferSize, DWORD* pdwBytesReturned, bool bRetry);
    // The bytes of the last attempt; 0 when it failed.
    virtual DWORD Read(void* pvBuffer, DWORD dwSize, bool bRetry);
    virtual DWORD Write(const void* pvBuffer, DWORD dwSize, bool bRetry);
    // True when the handle is open afterwards.
    virtual bool Open();
    virtual void Close();
    virtual void UniqueNameChanged();
    virtual bool ReservedQuery();
    // Whether to try a failed transfer once more (attempt counts from 0).
    virtual bool IoErrorOccurred(DWORD dwError, int nRetry, int nDirection);

    void SetUniqueName(const std::u16string& strName);
    const std::u16string& GetUniqueName() const { return m_strUniqueName; }
    // Logs "Timeout set to %d ms".
    void SetTimeout(DWORD dwTimeout);
    DWORD GetTimeout() const { return m_dwTimeout; }
    DWORD LastError() const { return m_dwLastError; }
    HANDLE GetHandle() const { return m_hDevice; }
    bool IsOpen() const { return m_hDevice != INVALID_HANDLE_VALUE; }

    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

protected:
    bool WaitOverlappedResult(OVERLAPPED* pOverlapped, DWORD dwTimeout, DWORD* pdwBytes);

    std::u16string m_strUniqueName;
    std::atomic<DWORD> m_dwTimeout{kDefaultTimeout};
    HANDLE m_hDevice = INVALID_HANDLE_VALUE;
    DWORD m_dwLastError = 0;

private:
    // Starts one attempt's call on the handle with its record.
    using StartCall = std::function<BOOL(OVERLAPPED* overlapped, DWORD* bytes)>;
    // The attempts of one transfer; true when the last one succeeded, with
    // its bytes.
    bool Transfer(int nDirection, bool bRetry, const char16_t* failureText, const StartCall& start, DWORD& bytes);
    bool Attempt(const char16_t* failureText, const StartCall& start, DWORD& bytes);
    // Cancels the record's request and waits until it has completed.
    void CancelAndSettle(OVERLAPPED* pOverlapped);
};
