/*
 * Implements file-style reads, writes, control codes, overlapped results and cancellation over one
 * endpoint client. Read, Write and Control check their arguments and hand Submit a small starter.
 * Submit enters the request in the Book, starts it on the client, and then waits for it or reports
 * it as pending. The client's callback ends in Book::Complete, which settles the request under the
 * book's lock, fills the OVERLAPPED record and sets the event. Result and CancelThreadRequests
 * work from the same book and record. The book's lock is let go before waiting on or cancelling
 * through the client, because completions need it.
 */
#include "platform/devices/device_file.h"

#include <algorithm>
#include <atomic>
#include <span>

#include "platform/base/clock.h"
#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/base/win_errors.h"
#include "platform/devices/usbscan.h"
#include "platform/sync/event_object.h"
#include "platform/sync/events.h"
#include "platform/sync/handle_table.h"

namespace platform::devices {

namespace {

constexpr DWORD kConnectTimeoutMs = 10000;

// Applies to every overlapped file in the process. At 0, Submit does not wait for an overlapped
// request before reporting it as pending.
std::atomic<DWORD> g_completionWindow{0};

// Puts a Win32 error in the low 29 bits and sets the top three, so a stored failure can never
// equal STATUS_PENDING. Error 995 (0x3E3) becomes 0xE00003E3, and 0 stays 0.
ULONG_PTR EncodeStatus(DWORD error) { return error == 0 ? 0 : (ULONG_PTR{0xE0000000u} | error); }
// The inverse of EncodeStatus: masking off the top three bits turns 0xE00003E3 back into 0x3E3,
// which is 995.
DWORD DecodeStatus(ULONG_PTR status) { return status == 0 ? 0 : static_cast<DWORD>(status & 0x1FFFFFFFu); }

// Assembles the value from single bytes, so p needs no alignment. The bytes 34 12 00 00 give
// 0x1234. The widening casts come before the shifts so that a high bit in p[3] is not shifted into
// the sign of an int.
DWORD LoadLE32(const BYTE* p)
{
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

std::uint64_t LoadLE64(const BYTE* p)
{
    return static_cast<std::uint64_t>(LoadLE32(p)) | (static_cast<std::uint64_t>(LoadLE32(p + 4)) << 32);
}

// Lets a caller set the last error and return FALSE in one statement.
BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

}  // namespace

// One submitted request, shared by Submit, the book's pending list and the client's callback, so
// it lives until the last of them lets go. Once it is in the list, its changing fields are read
// and written under the book's lock.
struct DeviceFile::Request {
    OVERLAPPED* overlapped = nullptr;  // null for a request of a synchronous handle
    DWORD capacity = 0;                // of the buffer the client places received bytes in
    bool receives = false;             // the request has such a buffer
    HANDLE event = nullptr;
    // The event's object while the request is counted on it as pending.
    std::shared_ptr<sync::EventObject> pendingOn;
    // The submitting thread, which CancelThreadRequests matches against.
    DWORD thread = 0;
    // Meaningful only once started is true; the client hands out the id while starting.
    RequestId id = 0;
    bool started = false;
    // Once set, whatever completion arrives is recorded as ERROR_OPERATION_ABORTED with 0 bytes,
    // even a successful one.
    bool cancelAsked = false;
    // Set once, by Settle; Complete ignores a request that already has it.
    bool done = false;
    DWORD error = 0;
    DWORD transferred = 0;
};

// Held through a shared_ptr by the file and by each callback, so a completion still finds its lock
// and list whatever happens to the DeviceFile object.
struct DeviceFile::Book {
    // Guards the requests pending on the device file and their completion
    // records; a thread waiting for a request's completion waits on changed
    // with it.
    platform::Mutex lock;
    platform::ConditionVariable changed;
    std::vector<std::shared_ptr<Request>> pending J82_GUARDED_BY(lock);

    // A wait on a pending request's event keeps the clock's device wait
    // floor (device_wait_floor.h) and reads the request's completion
    // itself: the event counts the requests pending on it and knows the
    // client to read from.
    static void CountPending(Request& request, int change,
                             const std::shared_ptr<sync::CompletionReader>& reader = nullptr)
    {
        // Nothing is counted for a request without an event object, or after an earlier decrement
        // has dropped the reference.
        if (!request.pendingOn) return;
        {
            // Settle comes here with the book's lock held, so the order is book lock first, wait
            // lock second. Code that holds the wait lock must not take a book's lock.
            platform::MutexLock guard(sync::WaitLock());
            request.pendingOn->CountDeviceRequest(change, reader);
        }
        // Dropping the reference together with the count keeps one request from being uncounted
        // twice.
        if (change < 0) request.pendingOn.reset();
    }

    // With the lock held.
    void Settle(Request& request, DWORD error, DWORD transferred) J82_REQUIRES(lock)
    {
        CountPending(request, -1);
        request.done = true;
        request.error = error;
        request.transferred = transferred;
        if (request.overlapped != nullptr) {
            request.overlapped->Internal = EncodeStatus(error);
            request.overlapped->InternalHigh = transferred;
        }
        // Removes the list's reference to the request. The caller must hold its own, as Submit and
        // the callback do, because the request is still used after this returns.
        std::erase_if(pending, [&](const std::shared_ptr<Request>& r) { return r.get() == &request; });
    }

    // The client's completion, on the thread that read it. The record, the
    // event and the done mark change together under the lock, so whoever
    // sees the request done (Submit, GetOverlappedResult) sees its event set.
    void Complete(Request& request, PipeResult&& result)
    {
        {
            platform::MutexLock guard(lock);
            if (request.done) return;
            DWORD error = result.error;
            DWORD transferred = result.transferred;
            // Comes before the look at the result, so a request that finished just ahead of its
            // cancel still reports the abort and no bytes.
            if (request.cancelAsked) {
                error = ERROR_OPERATION_ABORTED;
                transferred = 0;
            } else if (request.receives) {
                // The client placed the data in the buffer as it came.
                transferred = error == ERROR_SUCCESS ? std::min<DWORD>(result.placed, request.capacity) : 0;
            }
            Settle(request, error, transferred);
            if (request.event != nullptr) {
                // The event belongs to the caller; whoever runs this keeps
                // its own last error.
                const DWORD saved = GetLastError();
                SetEvent(request.event);
                SetLastError(saved);
            }
        }
        // Wakes threads in Result that wait on the record; the lock is already free, so they can
        // take it at once.
        changed.notify_all();
    }
};

// Leaves file null on failure. An unplugged device is reported as ERROR_FILE_NOT_FOUND, just like
// an endpoint nobody serves; other connection errors, such as a timeout, pass through unchanged.
DWORD DeviceFile::Open(const std::string& endpoint, bool overlapped, std::shared_ptr<DeviceFile>& file)
{
    file.reset();
    std::unique_ptr<DeviceEndpointClient> client;
    const DWORD error = DeviceEndpointClient::Connect(endpoint, client, kConnectTimeoutMs);
    if (error == ERROR_DEVICE_NOT_CONNECTED || error == ERROR_FILE_NOT_FOUND) return ERROR_FILE_NOT_FOUND;
    if (error != ERROR_SUCCESS) return error;
    // The constructor is private, so std::make_shared could not call it.
    file.reset(new DeviceFile(std::move(client), overlapped));
    return ERROR_SUCCESS;
}

DeviceFile::DeviceFile(std::unique_ptr<DeviceEndpointClient> client, bool overlapped)
    : m_book(std::make_shared<Book>()), m_client(std::move(client)), m_overlapped(overlapped)
{
}

DeviceFile::~DeviceFile() { Close(); }

// Runs from DeviceFileObject's destructor and again from this class's own, so it must bear
// repetition. The client may run completions on this thread, and they take the book's lock, so the
// caller must not hold it.
void DeviceFile::Close() { m_client->Close(); }

size_t DeviceFile::PendingCount() const
{
    platform::MutexLock lock(m_book->lock);
    return m_book->pending.size();
}

void DeviceFile::SetCompletionWindow(DWORD milliseconds) { g_completionWindow = milliseconds; }

// Registers, starts and possibly waits for one request. TRUE means it completed successfully
// before the return. FALSE with ERROR_IO_PENDING means it goes on in the background and its record
// and buffer must stay valid until it completes. A null buffer marks a request that receives
// nothing, whose count is then the client's own.
BOOL DeviceFile::Submit(OVERLAPPED* overlapped, void* buffer, DWORD capacity, DWORD* transferred, const Starter& start)
{
    if (transferred != nullptr) *transferred = 0;
    if (m_overlapped && overlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    auto request = std::make_shared<Request>();
    // A synchronous handle ignores a record passed to it, so neither the record nor its event is
    // touched.
    request->overlapped = m_overlapped ? overlapped : nullptr;
    request->capacity = capacity;
    request->receives = buffer != nullptr;
    request->event = request->overlapped != nullptr ? request->overlapped->hEvent : nullptr;
    request->thread = GetCurrentThreadId();
    // The event is reset and counted before the start; a reset afterwards could wipe out the
    // signal of a request that completed at once.
    if (request->event != nullptr) {
        ResetEvent(request->event);
        request->pendingOn = sync::ObjectAs<sync::EventObject>(request->event);
        Book::CountPending(*request, +1, m_client);
    }
    {
        // Entered before the start as well, because the callback may run on another thread before
        // start returns, and it would then overwrite STATUS_PENDING with the result rather than
        // the other way round.
        platform::MutexLock lock(m_book->lock);
        if (request->overlapped != nullptr) {
            request->overlapped->Internal = STATUS_PENDING;
            request->overlapped->InternalHigh = 0;
        }
        m_book->pending.push_back(request);
    }

    const std::shared_ptr<Book> book = m_book;
    // The callback captures the book and the request but not this file, so it does not depend on
    // the file's lifetime.
    const DeviceEndpointClient::Started started =
        start([book, request](RequestId, PipeResult&& result) { book->Complete(*request, std::move(result)); });

    platform::UniqueMutexLock lock(m_book->lock);
    if (started.error != ERROR_SUCCESS) {
        // Nothing was sent: the request fails at once.
        m_book->Settle(*request, started.error, 0);
        return Fail(started.error);
    }
    request->id = started.id;
    request->started = true;
    // A synchronous handle waits without limit. With a window of 5, an overlapped request gets 5
    // ms to complete here before it is reported as pending.
    const DWORD window = m_overlapped ? g_completionWindow.load() : INFINITE;
    if (window > 0 && !request->done) {
        // This thread reads the completion itself; the callback has run
        // (and marked the request done) once the client says so.
        lock.unlock();
        m_client->AwaitCompletion(started.id, window == INFINITE ? std::chrono::steady_clock::time_point::max()
                                                                 : platform::DeadlineAfter(window));
        lock.lock();
    }
    // The request stays in the book; its outcome is fetched later through Result, or seen through
    // its event.
    if (!request->done) return Fail(ERROR_IO_PENDING);
    // Copied while locked, so that the caller's variable is written without the lock.
    const DWORD error = request->error;
    const DWORD count = request->transferred;
    lock.unlock();
    if (transferred != nullptr) *transferred = count;
    if (error != ERROR_SUCCESS) return Fail(error);
    return TRUE;
}

BOOL DeviceFile::Read(void* buffer, DWORD size, DWORD* bytesRead, OVERLAPPED* overlapped)
{
    if (buffer == nullptr && size > 0) return Fail(ERROR_INVALID_PARAMETER);
    // A null buffer gets here only with size 0 and becomes an empty span. The starter may capture
    // locals by reference because Submit calls it before returning.
    const std::span<std::uint8_t> into(static_cast<std::uint8_t*>(buffer), buffer != nullptr ? size : 0);
    return Submit(overlapped, buffer, size, bytesRead, [&](DeviceEndpointClient::Callback done) {
        return m_client->StartBulkIn(size, std::move(done), into);
    });
}

BOOL DeviceFile::Write(const void* data, DWORD size, DWORD* bytesWritten, OVERLAPPED* overlapped)
{
    if (data == nullptr && size > 0) return Fail(ERROR_INVALID_PARAMETER);
    const std::span<const std::uint8_t> bytes(static_cast<const std::uint8_t*>(data), size);
    return Submit(overlapped, nullptr, 0, bytesWritten,
                  [&](DeviceEndpointClient::Callback done) { return m_client->StartBulkOut(bytes, std::move(done)); });
}

// Maps each control code to a client request. Arguments are checked before Submit, so a rejected
// call leaves the OVERLAPPED record and its event untouched.
BOOL DeviceFile::Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* bytesReturned,
                         OVERLAPPED* overlapped)
{
    switch (code) {
    case IOCTL_RESET_PIPE:
    case IOCTL_CANCEL_IO: {
        // Both codes take exactly one 32-bit little-endian pipe number as input.
        if (in == nullptr || inSize != sizeof(DWORD)) return Fail(ERROR_INVALID_PARAMETER);
        const DWORD pipe = LoadLE32(static_cast<const BYTE*>(in));
        return Submit(overlapped, nullptr, 0, bytesReturned, [&](DeviceEndpointClient::Callback done) {
            return code == IOCTL_RESET_PIPE ? m_client->StartResetPipe(pipe, std::move(done))
                                            : m_client->StartCancelPipe(pipe, std::move(done));
        });
    }
    // out and outSize play no part here, since the record itself carries the address of the data
    // buffer.
    case IOCTL_SEND_USB_REQUEST: return SendUsbRequest(in, inSize, bytesReturned, overlapped);
    case IOCTL_WAIT_ON_DEVICE_EVENT:
        // A larger buffer is accepted, but only its first USB_DEVICE_EVENT_SIZE bytes are offered
        // to the client.
        if (out == nullptr || outSize < USB_DEVICE_EVENT_SIZE) return Fail(ERROR_INVALID_PARAMETER);
        return Submit(overlapped, out, USB_DEVICE_EVENT_SIZE, bytesReturned, [&](DeviceEndpointClient::Callback done) {
            return m_client->StartEventWait(std::move(done), std::span<std::uint8_t>(static_cast<std::uint8_t*>(out),
                                                                                     USB_DEVICE_EVENT_SIZE));
        });
    default: return Fail(ERROR_INVALID_FUNCTION);
    }
}

// Unpacks the packed request record, checks it, and starts a vendor request in the direction it
// names. The data buffer belongs to the caller, and for a device-to-host transfer it must stay
// valid until completion.
BOOL DeviceFile::SendUsbRequest(const void* in, DWORD inSize, DWORD* bytesReturned, OVERLAPPED* overlapped)
{
    // The record, field by field.
    if (in == nullptr || inSize != io_block_ex::kSize) return Fail(ERROR_INVALID_PARAMETER);
    const auto* record = static_cast<const BYTE*>(in);
    UsbRequestSetup setup;
    setup.value = LoadLE32(record + io_block_ex::kOffset);
    setup.length = LoadLE32(record + io_block_ex::kLength);
    const std::uint64_t dataAddress = LoadLE64(record + io_block_ex::kData);
    setup.index = LoadLE32(record + io_block_ex::kIndex);
    setup.request = record[io_block_ex::kRequest];
    setup.requestType = record[io_block_ex::kRequestType];
    const BYTE directionIn = record[io_block_ex::kDirectionIn];
    // The setup packet's value, index and length are 16-bit; the direction
    // flag must agree with the request type's direction bit.
    if (setup.value > 0xFFFF || setup.index > 0xFFFF || setup.length > 0xFFFF) return Fail(ERROR_INVALID_PARAMETER);
    // With request type 0xC0 the 0x80 bit is set, so the flag must be 1; with 0x40 it must be 0.
    // Flag values above 1 are refused.
    if (directionIn > 1 || ((setup.requestType & 0x80) != 0) != (directionIn == 1)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // A null address is fine for a request without a data stage.
    if (setup.length > 0 && dataAddress == 0) return Fail(ERROR_INVALID_PARAMETER);
    setup.directionIn = directionIn == 1;
    auto* data = reinterpret_cast<BYTE*>(static_cast<ULONG_PTR>(dataAddress));

    // Device to host, the caller's buffer is the place to receive into, with setup.length as its
    // capacity; in the other direction it is the source and Submit gets no buffer.
    if (setup.directionIn) {
        return Submit(overlapped, data, setup.length, bytesReturned, [&](DeviceEndpointClient::Callback done) {
            return m_client->StartVendorRequest(setup, {}, std::move(done),
                                                std::span<std::uint8_t>(data, setup.length));
        });
    }
    const std::span<const std::uint8_t> bytes(data, setup.length);
    return Submit(overlapped, nullptr, 0, bytesReturned, [&](DeviceEndpointClient::Callback done) {
        return m_client->StartVendorRequest(setup, bytes, std::move(done));
    });
}

// Reads the outcome from the record rather than from the request, which has already left the book
// when it completes. Without wait, a pending record gives ERROR_IO_INCOMPLETE.
BOOL DeviceFile::Result(OVERLAPPED* overlapped, DWORD* bytesTransferred, bool wait)
{
    if (overlapped == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    platform::UniqueMutexLock lock(m_book->lock);
    if (overlapped->Internal == STATUS_PENDING) {
        if (!wait) return Fail(ERROR_IO_INCOMPLETE);
        // The thread reads the completion itself when the request is one of
        // this file's started ones.
        const auto it = std::find_if(m_book->pending.begin(), m_book->pending.end(),
                                     [&](const auto& r) { return r->overlapped == overlapped && r->started; });
        // The lock is dropped for the wait because the completion has to take it to settle the
        // request.
        if (it != m_book->pending.end()) {
            const RequestId id = (*it)->id;
            lock.unlock();
            m_client->AwaitCompletion(id, std::chrono::steady_clock::time_point::max());
            lock.lock();
        }
        // Covers a request that another thread is still starting, which has no id to await yet.
        // After a successful await the condition already holds and this returns at once.
        m_book->changed.wait(lock, [&] { return overlapped->Internal != STATUS_PENDING; });
    }
    const DWORD error = DecodeStatus(overlapped->Internal);
    const auto count = static_cast<DWORD>(overlapped->InternalHigh);
    lock.unlock();
    // The count is stored for a failed request too, before the error is reported.
    if (bytesTransferred != nullptr) *bytesTransferred = count;
    if (error != ERROR_SUCCESS) return Fail(error);
    return TRUE;
}

// Marks the thread's requests under the lock and calls the client after releasing it. The mark
// comes first, so a result arriving between the two steps is already reported as aborted. It does
// not wait for the completions, and returns TRUE even when nothing matched.
BOOL DeviceFile::CancelThreadRequests(DWORD threadId)
{
    std::vector<RequestId> ids;
    {
        platform::MutexLock lock(m_book->lock);
        for (const auto& request : m_book->pending) {
            // Requests already marked are skipped, so a repeated call sends no second cancel for
            // them.
            if (request->thread != threadId || request->cancelAsked) continue;
            request->cancelAsked = true;
            if (request->started) ids.push_back(request->id);
        }
    }
    // The client completes each one (995) once the device has let go of it.
    for (const RequestId id : ids) m_client->StartCancel(id);
    return TRUE;
}

}  // namespace platform::devices
