/*
 * Runs reads, writes and control calls on one overlapped device handle. Each public call wraps its
 * system call in a small function and gives it to Transfer, which repeats Attempt as long as
 * IoErrorOccurred allows. Attempt starts the call and, when it stays pending, leaves the waiting
 * and cancelling to WaitOverlappedResult. The outcome travels in m_dwLastError: 0 after an attempt
 * means success, so each step that fails must set it. The handle and that error are shared by all
 * transfers of the object.
 */
#include "driver/device/device.h"

#include <memory>

#include "platform/sync/sync.h"
#include "support/utilities/message_pump.h"

namespace {

// Pointers appear in the log as their low 32 bits.
DWORD LowBits(const void* p) { return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(p)); }

const char16_t* DirectionName(int direction)
{
    if (direction == CDevice::kDirectionRead) return u"Read";
    if (direction == CDevice::kDirectionWrite) return u"Write";
    return u"None";
}

}  // namespace

CDevice::CDevice() = default;

CDevice::~CDevice()
{
    // Closed directly: a virtual call from a destructor would not reach a derived class's Close
    // anyway.
    if (m_hDevice != INVALID_HANDLE_VALUE) CloseHandle(m_hDevice);
}

void CDevice::SetUniqueName(const std::u16string& strName)
{
    // Setting the same name again must not close and re-open a working handle.
    if (strName == m_strUniqueName) return;
    LOG_INFO_MSG(u"SetUniqueName called with %s", strName.c_str());
    m_strUniqueName = strName;
    UniqueNameChanged();
}

void CDevice::SetTimeout(DWORD dwTimeout)
{
    m_dwTimeout = dwTimeout;
    LOG_INFO_MSG(u"Timeout set to %d ms", dwTimeout);
}

bool CDevice::Open()
{
    if (m_hDevice != INVALID_HANDLE_VALUE) return true;
    LOG_INFO_MSG(u"Device Open Entered");
    // The overlapped flag is what lets a transfer stay pending, so that the timeout can apply.
    m_hDevice =
        CreateFileW(m_strUniqueName.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_FLAG_SESSION_AWARE | FILE_ATTRIBUTE_SYSTEM, nullptr);
    if (m_hDevice == INVALID_HANDLE_VALUE) {
        // Fetched before the log call, which could change the thread's last error.
        m_dwLastError = ::GetLastError();
        LOG_ERROR_MSG(u"Device Open failed.\nDevice %s.\nGetLastError = 0x%08X", m_strUniqueName.c_str(),
                      m_dwLastError);
    }
    LOG_INFO_MSG(u"Device Open Exit Handle 0x%X", LowBits(m_hDevice));
    return m_hDevice != INVALID_HANDLE_VALUE;
}

void CDevice::Close()
{
    LOG_INFO_MSG(u"Close Device called");
    if (m_hDevice == INVALID_HANDLE_VALUE) return;
    LOG_INFO_MSG(u"Closing Device Handle 0x%X", LowBits(m_hDevice));
    CloseHandle(m_hDevice);
    m_hDevice = INVALID_HANDLE_VALUE;
}

// A closed device stays closed and uses the new name at its next Open. If re-opening fails, the
// device is left closed, which IsOpen shows.
void CDevice::UniqueNameChanged()
{
    if (m_hDevice == INVALID_HANDLE_VALUE) return;
    LOG_INFO_MSG(u"UniqueNameChanged Entered, closing and re-opening device");
    Close();
    Open();
    LOG_INFO_MSG(u"UniqueNameChanged Exit");
}

bool CDevice::ReservedQuery() { return false; }

// A return of 0 can mean a failure or an empty transfer; LastError tells them apart.
DWORD CDevice::Read(void* pvBuffer, DWORD dwSize, bool bRetry)
{
    LOG_INFO_MSG(u"Device Read Entered.");
    LOG_INFO_MSG(u"Device Read Params: Bufffer = 0x%X, Size = %d", LowBits(pvBuffer), dwSize);
    DWORD bytes = 0;
    // The function reads m_hDevice when it is called, so an attempt after a recovery uses the
    // re-opened handle.
    Transfer(
        kDirectionRead, bRetry, u"Device Read failed, GetLastError = 0x%08X",
        [&](OVERLAPPED* overlapped, DWORD* count) { return ReadFile(m_hDevice, pvBuffer, dwSize, count, overlapped); },
        bytes);
    LOG_INFO_MSG(u"Device Read Exit. Bytes Read %d", bytes);
    return bytes;
}

DWORD CDevice::Write(const void* pvBuffer, DWORD dwSize, bool bRetry)
{
    LOG_INFO_MSG(u"Device Write Entered.");
    LOG_INFO_MSG(u"Device Write Params: Buffer = 0x%X, Size = %d", LowBits(pvBuffer), dwSize);
    DWORD bytes = 0;
    Transfer(
        kDirectionWrite, bRetry, u"Device Write failed, GetLastError = 0x%08X",
        [&](OVERLAPPED* overlapped, DWORD* count) { return WriteFile(m_hDevice, pvBuffer, dwSize, count, overlapped); },
        bytes);
    LOG_INFO_MSG(u"Device Write Exit. Bytes Written %d", bytes);
    return bytes;
}

bool CDevice::DeviceIoControl(DWORD dwIoControlCode, void* pvInBuffer, DWORD dwInBufferSize, void* pvOutBuffer,
                              DWORD dwOutBufferSize, DWORD* pdwBytesReturned, bool bRetry)
{
    LOG_INFO_MSG(u"DeviceIoControl Entered.");
    LOG_INFO_MSG(u"DeviceIoControl Params: CC=0x%X, InBuff=0x%X, Size=%d, OutBuff=0x%X, Size=%d, ptrBytesReturned 0x%X",
                 dwIoControlCode, LowBits(pvInBuffer), dwInBufferSize, LowBits(pvOutBuffer), dwOutBufferSize,
                 LowBits(pdwBytesReturned));
    DWORD bytes = 0;
    // The direction does not change the call itself; it is only passed on to IoErrorOccurred. A
    // call with an output buffer counts as a read.
    const int direction = pvOutBuffer != nullptr ? kDirectionRead : kDirectionWrite;
    const bool result = Transfer(
        direction, bRetry, u"DeviceIoControl failed, GetLastError = 0x%08X",
        [&](OVERLAPPED* overlapped, DWORD* count) {
            return ::DeviceIoControl(m_hDevice, dwIoControlCode, pvInBuffer, dwInBufferSize, pvOutBuffer,
                                     dwOutBufferSize, count, overlapped);
        },
        bytes);
    if (pdwBytesReturned != nullptr) *pdwBytesReturned = bytes;
    LOG_INFO_MSG(u"DeviceIoControl Exit. Bytes Returned %d", bytes);
    return result;
}

bool CDevice::Transfer(int nDirection, bool bRetry, const char16_t* failureText, const StartCall& start, DWORD& bytes)
{
    // The first failure is reported as attempt 0, the next as 1. This class's IoErrorOccurred
    // refuses from 1 on, so a transfer runs at most twice; an override that keeps agreeing keeps
    // the loop going.
    for (int attempt = 0;;) {
        const bool succeeded = Attempt(failureText, start, bytes);
        if (m_dwLastError != 0 && bRetry) {
            const bool again = IoErrorOccurred(m_dwLastError, attempt, nDirection);
            ++attempt;
            if (again) continue;
        }
        return succeeded;
    }
}

bool CDevice::Attempt(const char16_t* failureText, const StartCall& start, DWORD& bytes)
{
    // Cleared for each attempt, or the error of the first would make a successful second one look
    // failed.
    m_dwLastError = 0;
    bytes = 0;
    // A manual-reset event, not signalled at first: it stays set after the wait, until ResetEvent
    // or its closing.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        // Without an event there is nothing to wait on: the attempt fails
        // with the creation's error.
        const DWORD error = ::GetLastError();
        m_dwLastError = error != 0 ? error : ERROR_NOT_ENOUGH_MEMORY;
        LOG_ERROR_MSG(failureText, m_dwLastError);
        return false;
    }
    // On the heap: a request that outlived its attempt would be caught
    // writing into freed memory.
    auto overlapped = std::make_unique<OVERLAPPED>();
    overlapped->hEvent = event;
    DWORD count = 0;
    // The call may finish at once; then its count is final and no wait is needed.
    if (start(overlapped.get(), &count)) {
        bytes = count;
    } else {
        const DWORD error = ::GetLastError();
        // Pending is the normal course of an overlapped call, not an error. If the wait fails,
        // WaitOverlappedResult has already set m_dwLastError.
        if (error == ERROR_IO_PENDING) {
            if (WaitOverlappedResult(overlapped.get(), m_dwTimeout, &count)) {
                m_dwLastError = 0;
                bytes = count;
            }
        } else {
            m_dwLastError = error;
        }
    }
    if (m_dwLastError != 0) LOG_ERROR_MSG(failureText, m_dwLastError);
    // Closed only now, because the request has completed or been settled and no longer needs the
    // event.
    CloseHandle(event);
    return m_dwLastError == 0;
}

bool CDevice::WaitOverlappedResult(OVERLAPPED* pOverlapped, DWORD dwTimeout, DWORD* pdwBytes)
{
    LOG_INFO_MSG(u"WaitOverlappedResult Entered.");
    LOG_INFO_MSG(u"WaitOverlappedResult Params: Timeout = %d ms, dwBytesXfer Pointer = 0x%X", dwTimeout,
                 LowBits(pdwBytes));
    bool result = false;
    const DWORD wait = WaitWithMessagePump(pOverlapped->hEvent, dwTimeout);
    // Taken straight after the wait, before logging can replace it.
    const DWORD waitError = ::GetLastError();
    LOG_INFO_MSG(u"WaitObject result 0x%08X", wait);
    if (wait != WAIT_OBJECT_0) {
        // A time-out, or a wait that failed: then its own error.
        m_dwLastError = wait == WAIT_TIMEOUT ? WAIT_TIMEOUT : (waitError != 0 ? waitError : ERROR_GEN_FAILURE);
        // The request may still be running here, and the caller frees the record soon after this
        // returns.
        CancelAndSettle(pOverlapped);
    } else if (GetOverlappedResult(m_hDevice, pOverlapped, pdwBytes, FALSE)) {
        ResetEvent(pOverlapped->hEvent);
        result = true;
    } else {
        // Saved before the cancel, whose own calls may set a new last error.
        m_dwLastError = ::GetLastError();
        CancelAndSettle(pOverlapped);
    }
    LOG_INFO_MSG(u"WaitOverlappedResult Exit [%s]", result ? u"TRUE" : u"FALSE");
    return result;
}

void CDevice::CancelAndSettle(OVERLAPPED* pOverlapped)
{
    // CancelIo reaches only requests issued by the calling thread, so the wait must run on the
    // thread that started the call, as it does in Attempt.
    CancelIo(m_hDevice);
    // The cancelled request completes a little later, into this record and
    // maybe its buffer: both stay until it has.
    DWORD ignored = 0;
    GetOverlappedResult(m_hDevice, pOverlapped, &ignored, TRUE);
}

// Only a first failure with access denied or device not connected, on an open handle, leads to a
// re-open; a time-out (258) is not tried again. True means that the handle is new and the transfer
// may be repeated. If Open fails, LastError gives its error in place of the transfer's.
bool CDevice::IoErrorOccurred(DWORD dwError, int nRetry, int nDirection)
{
    LOG_INFO_MSG(u"IoErrorOccurred Entered");
    LOG_INFO_MSG(u"Params: Error = 0x%08X, Retry = %d, Direction = %s", dwError, nRetry, DirectionName(nDirection));
    bool result = false;
    if (m_hDevice != INVALID_HANDLE_VALUE && nRetry <= 0 &&
        (dwError == ERROR_ACCESS_DENIED || dwError == ERROR_DEVICE_NOT_CONNECTED)) {
        LOG_WARN_MSG(u"Attempting recovery from possible device disconnection");
        Close();
        result = Open();
        if (result) LOG_WARN_MSG(u"Recovered from device disconnection");
        else LOG_ERROR_MSG(u"Failed to recover from device disconnection");
    }
    LOG_INFO_MSG(u"IoErrorOccurred Exit [%s]", result ? u"TRUE" : u"FALSE");
    return result;
}
