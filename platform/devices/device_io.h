#pragma once

// Device files: CreateFileW (platform/files/file_api.h) on a device interface
// path of the device tree (device_tree.h) connects to the simulator that
// serves the device; reads, writes and I/O controls of the still-image driver
// (usbscan.h) go to it. The file calls of file_api.h are served here for
// device and ordinary files alike.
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
// Paths that are no device paths ("\\?\..." or "\\.\...") are not served
// here: ERROR_CALL_NOT_IMPLEMENTED.
#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/files/file_api.h"

extern "C" {
J82_PLATFORM_API BOOL DeviceIoControl(HANDLE device, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize,
                                      LPVOID outBuffer, DWORD outBufferSize, LPDWORD bytesReturned,
                                      LPOVERLAPPED overlapped);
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
