// The file calls (platform/files/file_api.h) on device files over DeviceFile
// and on ordinary files, and the device calls of device_io.h.
#include "platform/devices/device_io.h"

#include <string_view>

#include "platform/base/last_error.h"
#include "platform/base/process_info.h"
#include "platform/base/win_errors.h"
#include "platform/devices/device_file.h"
#include "platform/devices/device_tree.h"
#include "platform/devices/usb_node_file.h"
#include "platform/files/ordinary_files.h"
#include "platform/sync/handle_table.h"

namespace {

using platform::devices::DeviceFile;
using platform::devices::DeviceFileObject;

// Null covers both a handle that is no DeviceFileObject and an object without a file, so the calls
// below need one check. The shared_ptr keeps the DeviceFile alive until the call that asked for it
// is done.
std::shared_ptr<DeviceFile> FileOf(HANDLE handle)
{
    const auto object = platform::sync::ObjectAs<DeviceFileObject>(handle);
    return object ? object->File() : nullptr;
}

bool IsDevicePath(std::u16string_view path)
{
    return path.size() > 4 && path[0] == u'\\' && path[1] == u'\\' && (path[2] == u'?' || path[2] == u'.') &&
           path[3] == u'\\';
}

HANDLE FailOpen(DWORD error)
{
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// Tries three targets in turn: an ordinary file when the path has no device prefix, then a USB
// node, then a device interface from the registry tree. Share mode, security attributes and
// template handle are ignored, and on the device branches so is desiredAccess.
HANDLE CreateFileW(LPCWSTR path, DWORD desiredAccess, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE)
{
    if (path == nullptr) return FailOpen(ERROR_INVALID_PARAMETER);
    if (!IsDevicePath(path)) return platform::files::OpenOrdinaryFile(path, desiredAccess, creationDisposition);
    // A device must exist before it is opened, so any disposition that could create or truncate is
    // refused here; ordinary files have already left with theirs.
    if (creationDisposition != OPEN_EXISTING) return FailOpen(ERROR_INVALID_PARAMETER);
    // Host controllers and hubs of the USB topology.
    if (auto node = platform::devices::UsbNodeObject::Open(path)) {
        SetLastError(ERROR_SUCCESS);
        return platform::sync::InsertHandle(std::move(node));
    }
    const auto entry = platform::devices::FindDeviceInterface(path);
    // The tree also lists devices that are unplugged or have no endpoint to connect to. To the
    // caller these look the same as a path that does not exist.
    if (!entry || !entry->present || entry->endpoint.empty()) return FailOpen(ERROR_FILE_NOT_FOUND);
    std::shared_ptr<DeviceFile> file;
    const DWORD error = DeviceFile::Open(entry->endpoint, (flagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0, file);
    if (error != ERROR_SUCCESS) return FailOpen(error);
    SetLastError(ERROR_SUCCESS);
    return platform::sync::InsertHandle(std::make_shared<DeviceFileObject>(std::move(file)));
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped)
{
    if (const auto ordinary = platform::sync::ObjectAs<platform::files::OrdinaryFile>(file)) {
        return ordinary->Read(buffer, bytesToRead, bytesRead);
    }
    const auto device = FileOf(file);
    if (!device) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return device->Read(buffer, bytesToRead, bytesRead, overlapped);
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped)
{
    if (const auto ordinary = platform::sync::ObjectAs<platform::files::OrdinaryFile>(file)) {
        return ordinary->Write(buffer, bytesToWrite, bytesWritten);
    }
    const auto device = FileOf(file);
    if (!device) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return device->Write(buffer, bytesToWrite, bytesWritten, overlapped);
}

DWORD GetFileSize(HANDLE file, LPDWORD fileSizeHigh)
{
    const auto ordinary = platform::sync::ObjectAs<platform::files::OrdinaryFile>(file);
    // Serves ordinary files only; a device handle ends here with ERROR_INVALID_HANDLE.
    if (!ordinary) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    return ordinary->Size(fileSizeHigh);
}

BOOL DeviceIoControl(HANDLE handle, DWORD ioControlCode, LPVOID inBuffer, DWORD inBufferSize, LPVOID outBuffer,
                     DWORD outBufferSize, LPDWORD bytesReturned, LPOVERLAPPED overlapped)
{
    if (const auto node = platform::sync::ObjectAs<platform::devices::UsbNodeObject>(handle)) {
        // A null buffer is passed with size 0 whatever size the caller gave, so the node does not
        // get a length without memory behind it.
        const BOOL done = node->Control(ioControlCode, static_cast<const BYTE*>(inBuffer), inBuffer ? inBufferSize : 0,
                                        static_cast<BYTE*>(outBuffer), outBuffer ? outBufferSize : 0, bytesReturned);
        if (done && overlapped != nullptr) overlapped->InternalHigh = bytesReturned ? *bytesReturned : 0;
        return done;
    }
    const auto device = FileOf(handle);
    if (!device) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return device->Control(ioControlCode, inBuffer, inBufferSize, outBuffer, outBufferSize, bytesReturned, overlapped);
}

BOOL GetOverlappedResult(HANDLE file, LPOVERLAPPED overlapped, LPDWORD bytesTransferred, BOOL wait)
{
    // Only device files have results to fetch; the handle of an ordinary file or USB node fails
    // with ERROR_INVALID_HANDLE.
    const auto device = FileOf(file);
    if (!device) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return device->Result(overlapped, bytesTransferred, wait != FALSE);
}

BOOL CancelIo(HANDLE file)
{
    const auto device = FileOf(file);
    if (!device) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The thread id limits the cancellation to the caller's own requests; those that other threads
    // started on the handle stay pending.
    return device->CancelThreadRequests(GetCurrentThreadId());
}

namespace platform::devices {

void SetCompletionWindow(DWORD milliseconds) { DeviceFile::SetCompletionWindow(milliseconds); }

size_t PendingRequestCount(HANDLE file)
{
    const auto device = FileOf(file);
    // A handle that is no device file also gives 0, so 0 does not prove that the handle is valid.
    return device ? device->PendingCount() : 0;
}

}  // namespace platform::devices
