#pragma once

// Internal: one open device file, a connection to the endpoint that serves
// the device. Every request is a request of the endpoint's client, which
// places received bytes straight in the caller's buffer as they arrive; the
// completion (on whichever thread reads it) fills the OVERLAPPED record
// under the file's book lock and then sets the record's event. A request
// whose cancellation was asked never touches its buffer again: whatever it
// still receives is dropped and it completes with ERROR_OPERATION_ABORTED.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/devices/device_endpoint_client.h"
#include "platform/devices/device_io.h"
#include "platform/sync/kernel_object.h"

namespace platform::devices {

class DeviceFile {
public:
    // Connects to the endpoint: 0, ERROR_FILE_NOT_FOUND when nothing serves
    // it or the device is unplugged, or the client's error.
    static DWORD Open(const std::string& endpoint, bool overlapped, std::shared_ptr<DeviceFile>& file);
    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    BOOL Read(void* buffer, DWORD size, DWORD* bytesRead, OVERLAPPED* overlapped);
    BOOL Write(const void* data, DWORD size, DWORD* bytesWritten, OVERLAPPED* overlapped);
    BOOL Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned,
                 OVERLAPPED* overlapped);
    BOOL Result(OVERLAPPED* overlapped, DWORD* bytesTransferred, bool wait);
    // CancelIo for the requests the thread started.
    BOOL CancelThreadRequests(DWORD threadId);
    // Completes every pending request with ERROR_OPERATION_ABORTED and ends
    // the connection; later requests fail with ERROR_INVALID_HANDLE.
    void Close();
    size_t PendingCount() const;

    static void SetCompletionWindow(DWORD milliseconds);

private:
    struct Request;
    struct Book;
    // Starts the client's request with the completion callback it is given.
    using Starter = std::function<DeviceEndpointClient::Started(DeviceEndpointClient::Callback)>;

    DeviceFile(std::unique_ptr<DeviceEndpointClient> client, bool overlapped);
    // One request: receiving into `buffer` (at most capacity bytes) or not.
    BOOL Submit(OVERLAPPED* overlapped, void* buffer, DWORD capacity, DWORD* transferred, const Starter& start);
    BOOL SendUsbRequest(const void* in, DWORD inSize, DWORD* bytesReturned, OVERLAPPED* overlapped);

    std::shared_ptr<Book> m_book;
    // Shared with the wait functions, which read completions through it.
    std::shared_ptr<DeviceEndpointClient> m_client;
    const bool m_overlapped;
};

// What a device-file handle holds; dropping the last reference (CloseHandle)
// closes the file.
class DeviceFileObject : public sync::KernelObject {
public:
    explicit DeviceFileObject(std::shared_ptr<DeviceFile> file) : m_file(std::move(file)) {}
    ~DeviceFileObject() override { m_file->Close(); }
    const std::shared_ptr<DeviceFile>& File() const { return m_file; }

private:
    std::shared_ptr<DeviceFile> m_file;
};

}  // namespace platform::devices
