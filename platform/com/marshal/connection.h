#pragma once

// Internal: one connection between two COM processes. Either end may call
// objects of the other over it: a client reaches the server's objects, and
// the server reaches objects the client passed it (event sinks).
//
// Frames (each after its u32 length):
//   call     u8 1, u32 call id, u64 object id, u16 method, the arguments
//   reply    u8 2, u32 call id, i32 result, the results
//   release  u8 3, u64 object id (one reference the receiver gave out)
// Object id 0 is the activator: method 0 takes a CLSID and an IID and
// answers with the class object. An object reference is u8 present, then
// u64 object id and the IID it was handed out as; the id names an object of
// the sender.
//
// A malformed frame closes the connection. When it closes, each end
// releases every object it held for the other and every call waiting for
// the other fails with RPC_E_DISCONNECTED.
//
// Reading. One thread at a time holds the reading role: it reads whole
// frames and hands each one to where it belongs (a reply to its caller, a
// call to its apartment, a release). A thread waiting for a reply reads
// for itself (thread_inbox.h), and so does the thread of a single-threaded
// apartment whose objects the peer calls, while it waits for messages: a
// call then needs no thread between the socket and the one that answers
// it. The connection's own reader thread steps aside when such a thread
// asks for the role, and reads only once the role has been free for a
// moment (kReaderLook), so that incoming frames are read while nobody else
// waits on the connection.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/com/marshal/wire.h"
#include "platform/com/unknown.h"

namespace platform::com::marshal {

enum class FrameKind : std::uint8_t { Call = 1, Reply = 2, Release = 3 };

constexpr std::uint64_t kActivatorObject = 0;
// How long a caller waits for a peer that neither answers nor goes away.
constexpr DWORD kCallTimeoutMs = 300000;

class Connection;
class IncomingCallFrame;

// A reply as received: the reader stands at the callee's result.
struct J82_PLATFORM_API Reply {
    std::vector<std::uint8_t> body;
    WireReader Reader() const;
};

class J82_PLATFORM_API Connection : public std::enable_shared_from_this<Connection> {
public:
    enum class Side { Client, Server };

    // Takes the socket and starts reading it.
    static std::shared_ptr<Connection> Open(int fd, Side side);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // A call frame to fill with the arguments.
    WireWriter BeginCall(std::uint64_t objectId, std::uint16_t method);
    // Sends it and waits for the reply (serving calls made back into a
    // single-threaded caller meanwhile). RPC_E_DISCONNECTED when the
    // connection is or goes closed, RPC_E_TIMEOUT after kCallTimeoutMs.
    HRESULT Call(WireWriter& call, Reply& reply);
    // A reply the caller could not read: the peer broke the protocol.
    HRESULT RefuseReply();

    // An object reference to the object, handed out as iid (object must be
    // an iid pointer); a null object travels as absent. E_NOINTERFACE when
    // the interface cannot cross.
    HRESULT WriteObject(WireWriter& out, IUnknown* object, REFIID iid);
    // A proxy of the object the reference names; it must have been handed
    // out as iid. Null for an absent reference. False when malformed.
    bool ReadObject(WireReader& in, REFIID iid, void** object);

    // Proxies of the peer's objects count themselves; a client's connection
    // closes when its last proxy goes.
    void ProxyMade();
    void ProxyGone(std::uint64_t objectId);
    // Closes a client's connection that no proxy uses.
    void CloseIfUnused();

    // LockServer calls of the peer on an object of this end, undone when
    // the connection closes.
    void CountServerLock(IUnknown* object, bool lock);

    void Close();
    bool IsConnected() const;
    std::uint32_t PeerProcessId() const { return m_peerProcess; }

    // Objects this end holds for the peer.
    size_t ExportCount() const;

    // How long the reading role stays free for a waiting thread before the
    // reader thread takes it again.
    static constexpr std::chrono::milliseconds kReaderLook{2};
    enum class ReadingAsk { Taken, Busy, Closed };
    // For a thread that reads while it waits: Taken when it now holds the
    // role; Busy when another thread does, which signals wakeFd when it
    // gives the role up (the reader thread is asked to give it up now);
    // Closed once the connection is.
    ReadingAsk TakeReading(int wakeFd);
    // With the role: reads the frame the socket has and hands it over (a
    // frame not whole by the deadline, or malformed, closes the connection).
    void ReadOneFrame(std::chrono::steady_clock::time_point deadline);
    void GiveUpReading();
    // After Busy: wakeFd is no longer to be signalled.
    void ForgetWaitingReader(int wakeFd);
    int Socket() const { return m_fd; }

private:
    struct Export {
        IUnknown* object;  // one reference for all the peer holds
        IID iid;
        std::uint32_t refs;  // references the peer holds
        DWORD apartment;     // where calls on it run
        int serverLocks;
    };
    struct PendingCall {
        bool done = false;
        HRESULT transport = S_OK;
        Reply reply;
        HANDLE wake = nullptr;
    };

    Connection(int fd, Side side);
    void ReadLoop();
    // From now on the thread of the single-threaded apartment reads this
    // connection in its waits for messages (nothing for 0, the
    // multithreaded apartment).
    void ServeInApartment(DWORD apartment);
    // With m_lock held: the role is free; the threads waiting for it are told.
    void FreeReadingLocked(bool forWaiters);
    // The link is gone or broken: calls waiting for the peer fail, and the
    // reader thread ends (releasing what the peer held).
    void LoseLink();
    bool HandleFrame(std::vector<std::uint8_t> body);
    bool HandleCall(std::uint32_t callId, std::uint64_t objectId, std::uint16_t method, std::vector<std::uint8_t> body,
                    size_t argsOffset);
    bool HandleActivation(std::uint32_t callId, WireReader& args);
    bool HandleRelease(std::uint64_t objectId);
    // Runs one call in its apartment, and again later when it was postponed.
    static void ServeCall(const std::shared_ptr<Connection>& self, std::uint32_t callId, IUnknown* object, IID iid,
                          std::uint16_t method, const std::shared_ptr<std::vector<std::uint8_t>>& body,
                          size_t argsOffset);
    // True when the callee asked to be postponed (nothing was sent).
    bool RunCall(IncomingCallFrame& frame, std::uint32_t callId, IUnknown* object, REFIID iid, std::uint16_t method,
                 const std::vector<std::uint8_t>& body, size_t argsOffset);
    WireWriter BeginReply(std::uint32_t callId);
    void SendReplyFailure(std::uint32_t callId, HRESULT hr);
    bool Send(WireWriter& frame);
    void Disconnect();
    static void ReleaseExport(const Export& e);

    enum class Reader { None, Thread, Caller };

    const int m_fd;
    const Side m_side;
    const std::uint32_t m_peerProcess;
    const int m_stepAside;  // an eventfd that asks the reader thread to give the role up

    // Guards the connection's state: whether it is connected, the pending
    // calls, the exports and the counts below.
    mutable platform::Mutex m_lock;
    bool m_connected = true;
    std::uint32_t m_nextCall = 1;
    std::unordered_map<std::uint32_t, std::shared_ptr<PendingCall>> m_pending;
    std::unordered_map<std::uint64_t, Export> m_exports;
    std::uint64_t m_nextExport = 1;
    long m_proxies = 0;
    bool m_everUsed = false;
    Reader m_reader = Reader::None;
    std::vector<int> m_waitingReaders;  // wake-up descriptors of threads waiting for the role
    std::chrono::steady_clock::time_point m_readingFreedAt{};
    platform::ConditionVariable m_readerTurn;  // told when the reading role comes free or is asked for
    bool m_readerLooks = false;                // the reader thread will look at the role again by itself
    std::vector<DWORD> m_servedApartments;

    // Keeps one frame's bytes together on the socket.
    platform::Mutex m_sendLock;
};

// During an incoming call: the process that made it; 0 outside one.
std::uint32_t CurrentCallingProcess();

}  // namespace platform::com::marshal
