#pragma once

// The client side of a device endpoint: one connection to it, as one device
// handle. Requests can be started and waited for separately (with
// a result callback or with Wait), cancelled, or run as blocking calls with a
// timeout. Thread-safe: any number of threads may start, wait for and cancel
// requests of one client at once.
//
// Guarantees:
// - every started request completes exactly once: by the device, with 995
//   when it was cancelled, with 1167 when the device was unplugged or the
//   server went away, with 995 when the client is closed;
// - when Cancel (or CancelAll, Close) returns, the request has completed and
//   its callback has run: nothing of it is delivered afterwards.
//
// Reading. One thread at a time reads the socket and hands every completion
// it finds to its request: a thread that waits (Wait, Cancel, the blocking
// calls, AwaitCompletion, and a wait function on the event of a device
// file's request through ReadUntilCompletion) reads for itself while nobody
// else does. The client's own receiver thread reads only for requests that
// have been pending for a moment (kReceiverLook) without any thread reading
// for them, so a request that its starter waits for wakes one thread when
// it completes, not two.
// Callbacks run on whichever thread read their completion (a waiting thread
// or the receiver thread), or on the thread of Cancel, CancelAll or Close
// when the client completes a request itself. A callback may start requests
// but must not wait for, cancel or close this client, and a thread must not
// wait on this client while it holds a lock that a callback takes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/mutex.h"
#include "platform/base/win_types.h"
#include "platform/devices/wire/message_assembler.h"
#include "platform/devices/wire/pipe_types.h"
#include "platform/devices/wire/seqpacket.h"
#include "platform/devices/wire/wire_message.h"
#include "platform/sync/completion_reader.h"

namespace platform::devices {

class J82_PLATFORM_API DeviceEndpointClient : public sync::CompletionReader {
public:
    using Callback = std::function<void(RequestId, PipeResult&&)>;

    // A started request: its id, or error when it could not be started (1167
    // after the link was lost, 6 after Close).
    struct Started {
        RequestId id = 0;
        DWORD error = 0;
    };

    // Connects to the endpoint and opens the device: 0 and the client; 2 when
    // nothing serves the endpoint, 1167 when the device is unplugged, 50 for
    // a server of another protocol version, 1460 when the server does not
    // answer within timeoutMs.
    static DWORD Connect(const std::string& endpoint, std::unique_ptr<DeviceEndpointClient>& client,
                         DWORD timeoutMs = 10000);

    ~DeviceEndpointClient() override;
    DeviceEndpointClient(const DeviceEndpointClient&) = delete;
    DeviceEndpointClient& operator=(const DeviceEndpointClient&) = delete;

    // Starting never blocks beyond handing the frames to the socket. With a
    // callback the result goes to it; without, Wait collects it.
    //
    // A request that receives data may be given a buffer of its own (into,
    // not empty): the data of a successful completion then goes straight
    // there as it arrives, at most into.size() bytes (the rest is dropped),
    // and the result tells how many (placed) instead of carrying them. The
    // buffer is written only under the client's lock, never once the request
    // completed or StartCancel asked for its cancellation (a real result
    // that still comes then tells what was placed before), and it may hold
    // part of the data when the request fails.
    Started StartBulkOut(std::span<const std::uint8_t> data, Callback callback = {});
    Started StartBulkIn(std::uint32_t length, Callback callback = {}, std::span<std::uint8_t> into = {});
    // Host to device: data holds exactly setup.length bytes. Device to host:
    // no data; the result carries at most setup.length bytes.
    Started StartVendorRequest(const UsbRequestSetup& setup, std::span<const std::uint8_t> data, Callback callback = {},
                               std::span<std::uint8_t> into = {});
    Started StartEventWait(Callback callback = {}, std::span<std::uint8_t> into = {});
    Started StartResetPipe(std::uint32_t pipe, Callback callback = {});
    Started StartCancelPipe(std::uint32_t pipe, Callback callback = {});

    // The result of a request started without a callback, once it completed
    // within timeoutMs (scaled clock; INFINITE waits for ever); nullopt while
    // it is still pending. An unknown id (already collected, or started with
    // a callback) gives error 1168 at once.
    std::optional<PipeResult> Wait(RequestId id, DWORD timeoutMs);
    // Cancels a pending request and returns once it has completed (995, or
    // its real result when it finished first). A request started without a
    // callback is then collected with Wait.
    void Cancel(RequestId id);
    // Cancels every pending request of this client.
    void CancelAll();
    // Asks for a pending request to be cancelled and returns at once, as a
    // cancel of overlapped I/O does: the request then completes like any
    // other (995, or its real result when it finished first), on whichever
    // thread reads its completion. Error 1168 when the request is not
    // pending; the id of the cancel itself needs no collecting.
    Started StartCancel(RequestId id);

    // Blocking calls: start, wait up to timeoutMs; on a timeout the request
    // is cancelled and the result is error 258 (WAIT_TIMEOUT) with nothing
    // transferred, unless it completed while being cancelled.
    PipeResult BulkOut(std::span<const std::uint8_t> data, DWORD timeoutMs);
    PipeResult BulkIn(std::uint32_t length, DWORD timeoutMs);
    PipeResult VendorRequest(const UsbRequestSetup& setup, std::span<const std::uint8_t> data, DWORD timeoutMs);
    PipeResult EventWait(DWORD timeoutMs);
    PipeResult ResetPipe(std::uint32_t pipe, DWORD timeoutMs);
    PipeResult CancelPipe(std::uint32_t pipe, DWORD timeoutMs);

    // Waits, reading for itself while nobody else does, until the request
    // has completed and its callback (if any) has run, or until the
    // deadline: false then. True at once for an unknown id.
    bool AwaitCompletion(RequestId id, std::chrono::steady_clock::time_point deadline);
    // For a wait function on the event of one of this client's requests
    // (completion_reader.h): reads until some request completed, wakeFd was
    // signalled or the deadline passed.
    sync::ReadTurn ReadUntilCompletion(int wakeFd, std::chrono::steady_clock::time_point deadline) override;

    // How long requests may be pending without any thread reading for them
    // before the receiver thread reads for them.
    static constexpr std::chrono::milliseconds kReceiverLook{2};

    // Ends the connection; pending requests complete with 995. Also done by
    // the destructor.
    void Close();
    // False after Close or once the link to the server was lost.
    bool Connected() const;

private:
    struct Request {
        Callback callback;
        bool done = false;
        bool delivering = false;
        PipeResult result;
        // Where the completion's data goes: the request's own buffer (the
        // count so far in placed) or, without one, received.
        std::span<std::uint8_t> into;
        std::uint32_t placed = 0;
        std::vector<std::uint8_t> received;
        bool intoReleased = false;  // its cancellation was asked: into is written no more
    };

    using Clock = std::chrono::steady_clock;
    using Deadline = Clock::time_point;

    explicit DeviceEndpointClient(wire::UniqueFd fd);
    Started Start(wire::WireMessage message, Callback callback, std::span<std::uint8_t> into = {});
    PipeResult Call(wire::WireMessage message, DWORD timeoutMs);
    void SendFrames(const wire::WireMessage& message);
    // Waits (reading for itself while nobody else reads) until the request
    // has settled or the deadline passed; the caller counts in m_waiting.
    bool WaitSettled(platform::UniqueMutexLock& lock, RequestId id, Deadline deadline) J82_REQUIRES(m_mutex);
    // Reads and dispatches one frame, waiting for it until the deadline;
    // called with the reading role and without the lock. True when a
    // request completed or the link was lost.
    bool ReadOne(Deadline deadline);
    // The same for a frame the socket holds (or its end).
    bool ReadFrame();
    // With the lock held: the reading role is given up; whoever waits to
    // read next is told.
    void GiveUpReading() J82_REQUIRES(m_mutex);
    // With the lock held: a request started or the reading thread or a
    // waiting thread left; the receiver is told when it would otherwise
    // look later than kReceiverLook from now.
    void WakeReceiverIfLate() J82_REQUIRES(m_mutex);
    bool HasUnsettledRequest() const J82_REQUIRES(m_mutex);
    // With the lock held: a part of a completion's data, to its request.
    void Place(RequestId id, std::uint32_t status, std::uint32_t offset, std::span<const std::uint8_t> part)
        J82_REQUIRES(m_mutex);
    void LoseLink() J82_EXCLUDES(m_mutex);
    void ReceiverLoop();
    // Completes a request (unless it already completed) and runs its
    // callback outside the lock.
    void Finish(RequestId id, PipeResult result) J82_REQUIRES(m_mutex);
    void FinishAll(DWORD error) J82_REQUIRES(m_mutex);
    bool Settled(RequestId id) const J82_REQUIRES(m_mutex);
    void CancelLocked(platform::UniqueMutexLock& lock, RequestId id) J82_REQUIRES(m_mutex);

    wire::UniqueFd m_fd;
    // Guards the frames of one message going out whole; taken after m_mutex
    // is let go, never with it.
    platform::Mutex m_sendMutex;
    std::vector<std::uint8_t> m_sendScratch J82_GUARDED_BY(m_sendMutex);
    std::thread m_receiver;
    // Touched only by the thread with the reading role.
    std::unique_ptr<wire::MessageAssembler> m_assembler;
    std::vector<std::uint8_t> m_frame;

    // Guards the requests, the reading role and the link's state. Let go
    // before reading the socket, sending, and running a request's callback;
    // never held across a wait but its own condition variables'.
    mutable platform::Mutex m_mutex;
    platform::ConditionVariable m_changed;
    platform::ConditionVariable m_receiverWanted;
    std::map<RequestId, Request> m_requests J82_GUARDED_BY(m_mutex);
    RequestId m_nextId J82_GUARDED_BY(m_mutex) = 1;
    bool m_reading J82_GUARDED_BY(m_mutex) = false;            // some thread holds the reading role
    std::uint64_t m_readingTurns J82_GUARDED_BY(m_mutex) = 0;  // how often the role was taken
    int m_waiting J82_GUARDED_BY(m_mutex) = 0;                 // threads waiting for a request to settle
    // Wake-up descriptors of wait functions that wait for the reading role.
    std::vector<int> m_waitingReaders J82_GUARDED_BY(m_mutex);
    // The last request started, frame read or reading given up.
    Deadline m_lastActivity J82_GUARDED_BY(m_mutex) = Clock::now();
    // When the receiver thread looks next (max while it sleeps until told).
    Deadline m_receiverNextLook J82_GUARDED_BY(m_mutex) = Deadline::max();
    bool m_linkUp J82_GUARDED_BY(m_mutex) = true;
    bool m_closing J82_GUARDED_BY(m_mutex) = false;
};

}  // namespace platform::devices
