#pragma once

// Files: CreateFileW on a path of the drive tree opens an ordinary file (reads
// and writes synchronous, no overlapped I/O); the device calls below are
// for device files.
//
// Device files: CreateFileW on a device interface path of the device tree
// (device_tree.h) connects to the simulator that serves the device; reads,
// writes and I/O controls of the still-image driver (usbscan.h) go to it.
//
// Overlapped I/O (a handle opened with FILE_FLAG_OVERLAPPED): a request
// either completes at once (TRUE, or FALSE with its error) or fails with
// ERROR_IO_PENDING and completes later: the OVERLAPPED record then receives
// its result and its event (reset when the request starts) is set.
// GetOverlappedResult reads the result, waiting for it when asked. A request
// completes at once only when the device answers within the completion
// window (0 ms unless a test sets one): in practice it goes pending.
// Without FILE_FLAG_OVERLAPPED the calls wait for their request.
//
// CancelIo asks for the cancellation of the calling thread's pending requests
// on the handle and returns; they complete with ERROR_OPERATION_ABORTED
// through their OVERLAPPED soon after, and from the call on they never touch
// their buffers again, whatever the device still sends. CloseHandle completes
// every pending request with ERROR_OPERATION_ABORTED before it returns.
// After the device was unplugged every request fails with
// ERROR_DEVICE_NOT_CONNECTED and opens fail with ERROR_FILE_NOT_FOUND until
// it is plugged in again. Any number of handles may be open on one device.
//
// The OVERLAPPED's Internal holds STATUS_PENDING while the request is
// pending, then 0 or 0xE0000000 plus the Win32 error; InternalHigh the bytes
// transferred. Paths that are no device paths ("\\?\..." or "\\.\...") are
// not served here: ERROR_CALL_NOT_IMPLEMENTED.
#include "platform/base/access_rights.h"
#include "platform/base/export.h"
#include "platform/base/security_attributes.h"
#include "platform/base/win_types.h"
#include "platform/files/file_system.h"

constexpr DWORD FILE_READ_DATA = 0x00000001;
constexpr DWORD FILE_WRITE_DATA = 0x00000002;
constexpr DWORD FILE_APPEND_DATA = 0x00000004;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
constexpr DWORD FILE_FLAG_SESSION_AWARE = 0x00800000;

constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

constexpr ULONG_PTR STATUS_PENDING = 0x00000103;

struct OVERLAPPED {
    ULONG_PTR Internal;
    ULONG_PTR InternalHigh;
    union {
        struct {
            DWORD Offset;
            DWORD OffsetHigh;
        };
        PVOID Pointer;
    };
    HANDLE hEvent;
};
static_assert(sizeof(OVERLAPPED) == (sizeof(void*) == 8 ? 32 : 20));
using LPOVERLAPPED = OVERLAPPED*;

inline bool HasOverlappedIoCompleted(const OVERLAPPED* overlapped) { return overlapped->Internal != STATUS_PENDING; }

extern "C" {
J82_PLATFORM_API HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD shareMode,
                                    LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                    DWORD flagsAndAttributes, HANDLE templateFile);
J82_PLATFORM_API BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                               LPOVERLAPPED overlapped);
J82_PLATFORM_API BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                                LPOVERLAPPED overlapped);
J82_PLATFORM_API BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                                      LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                                      LPOVERLAPPED overlapped);
// The size of an ordinary file; INVALID_FILE_SIZE on failure.
J82_PLATFORM_API DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
J82_PLATFORM_API BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait);
J82_PLATFORM_API BOOL CancelIo(HANDLE file);
}

namespace platform::devices {

// Test hooks. How long a request may take to still complete at once
// (scaled clock; 0 by default).
J82_PLATFORM_API void SetCompletionWindow(DWORD milliseconds);
// The requests of a device file handle that have not completed yet.
J82_PLATFORM_API size_t PendingRequestCount(HANDLE file);

}  // namespace platform::devices
