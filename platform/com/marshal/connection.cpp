/*
 * Carries COM calls over one socket: it numbers outgoing calls and matches replies to them, keeps
 * a table of the local objects the peer may call, and runs incoming calls in the apartment each
 * object belongs to. Outgoing work goes from BeginCall through Call to Send, while incoming frames
 * enter at HandleFrame and fan out by kind. The pending calls, the exports and the connected flag
 * share m_lock, and whole frames are written under m_sendLock. Teardown clears the connected flag
 * first, so that no call or export can be added behind it.
 */
#include "platform/com/marshal/connection.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>

#include "platform/base/clock.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_object_routes.h"
#include "platform/com/marshal/apartment_calls.h"
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/socket_io.h"
#include "platform/com/marshal/thread_inbox.h"
#include "platform/sync/events.h"
#include "platform/sync/thread_wake_fd.h"
#include "platform/sync/wait_readers.h"

namespace platform::com::marshal {

namespace {

thread_local std::uint32_t t_callingProcess = 0;

// The calling process for the life of one incoming call.
class CallingProcessScope {
public:
    // Saves the value it replaces because calls nest: if a call from process 10 waits and serves
    // one from process 20, CurrentCallingProcess gives 20 inside and 10 again afterwards.
    explicit CallingProcessScope(std::uint32_t pid) : m_saved(t_callingProcess) { t_callingProcess = pid; }
    ~CallingProcessScope() { t_callingProcess = m_saved; }
    CallingProcessScope(const CallingProcessScope&) = delete;
    CallingProcessScope& operator=(const CallingProcessScope&) = delete;

private:
    std::uint32_t m_saved;
};

// Offsets in a call frame (after its length): kind, call id, object id, method.
constexpr size_t kCallIdOffset = 4 + 1;
// Counts the length prefix: 4 + 1 + 4 + 8 + 2 = 19 bytes. A received body comes without that
// prefix, so HandleFrame subtracts 4 and the arguments start at byte 15.
constexpr size_t kCallHeaderSize = 4 + 1 + 4 + 8 + 2;
// Leaves the length prefix out, since Reply::body starts at the kind byte; the result is at byte
// 5.
constexpr size_t kReplyHeaderSize = 1 + 4;

}  // namespace

std::uint32_t CurrentCallingProcess() { return t_callingProcess; }

// The reader points into body, so it is usable only while this Reply lives and its body is
// unchanged. A body too short for the header gives an empty reader instead of a size that wraps
// below zero.
WireReader Reply::Reader() const
{
    if (body.size() < kReplyHeaderSize) return WireReader(nullptr, 0);
    return WireReader(body.data() + kReplyHeaderSize, body.size() - kReplyHeaderSize);
}

// PeerProcessId is qualified to reach the namespace function; unqualified, it would name the
// member that returns m_peerProcess, which is just being set.
Connection::Connection(int fd, Side side)
    : m_fd(fd),
      m_side(side),
      m_peerProcess(marshal::PeerProcessId(fd)),
      m_stepAside(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

Connection::~Connection()
{
    close(m_fd);
    // eventfd returns -1 on failure and the connection goes on without it, so uses of m_stepAside
    // check the sign first.
    if (m_stepAside >= 0) close(m_stepAside);
}

std::shared_ptr<Connection> Connection::Open(int fd, Side side)
{
    // Plain new, because the constructor is private and make_shared could not reach it. The
    // shared_ptr must exist before the thread starts, as the thread's copy of it keeps the
    // connection alive.
    std::shared_ptr<Connection> made(new Connection(fd, side));
    // The reader keeps the connection until the socket closes.
    std::thread([self = made] { self->ReadLoop(); }).detach();
    return made;
}

bool Connection::IsConnected() const
{
    platform::MutexLock guard(m_lock);
    return m_connected;
}

size_t Connection::ExportCount() const
{
    platform::MutexLock guard(m_lock);
    return m_exports.size();
}

// Only shuts the socket down. The descriptor stays allocated until the destructor, so a thread
// still using m_fd cannot hit an unrelated file that got the same number. Calling it again does no
// harm.
void Connection::Close() { shutdown(m_fd, SHUT_RDWR); }

bool Connection::Send(WireWriter& frame)
{
    // The prefix counts what follows it: a release frame of 4 + 1 + 8 = 13 bytes carries the
    // length 9.
    frame.PatchU32(0, static_cast<std::uint32_t>(frame.Size() - 4));
    platform::MutexLock guard(m_sendLock);
    // After a failed write the peer may have part of a frame and could not find the start of the
    // next one, so the connection ends here.
    if (SendAll(m_fd, frame.Data(), frame.Size())) return true;
    Close();
    return false;
}

// Leaves two gaps to be patched: the length, filled in by Send, and the call id, filled in by
// Call. The caller appends the arguments after the method.
WireWriter Connection::BeginCall(std::uint64_t objectId, std::uint16_t method)
{
    WireWriter frame;
    frame.U32(0);
    frame.U8(static_cast<std::uint8_t>(FrameKind::Call));
    frame.U32(0);  // the call id, given when sent
    frame.U64(objectId);
    frame.U16(method);
    return frame;
}

// The calling thread registers a PendingCall, sends the frame and waits until HandleFrame or
// LoseLink marks the entry done. The entry is shared, so it outlives its removal from m_pending by
// either side.
HRESULT Connection::Call(WireWriter& call, Reply& reply)
{
    auto pending = std::make_shared<PendingCall>();
    pending->wake = ThreadWakeEvent();
    std::uint32_t callId = 0;
    {
        platform::MutexLock guard(m_lock);
        if (!m_connected) return RPC_E_DISCONNECTED;
        callId = m_nextCall++;
        // Zero is skipped when the counter wraps past 0xFFFFFFFF, because HandleFrame rejects a
        // call frame with id 0.
        if (callId == 0) callId = m_nextCall++;
        // Registered before the frame is sent: another thread may read the reply at once, and a
        // reply without an entry is dropped.
        m_pending.emplace(callId, pending);
    }
    call.PatchU32(kCallIdOffset, callId);
    if (!Send(call)) {
        platform::MutexLock guard(m_lock);
        m_pending.erase(callId);
        return RPC_E_DISCONNECTED;
    }
    // The wait reads the reply off the socket itself (with whatever else
    // the thread's inbox watches).
    auto self = shared_from_this();
    const std::shared_ptr<ThreadInbox> inbox = CurrentThreadInbox();
    inbox->Add(self);
    // The wake event belongs to the thread, so a call made while serving another one uses the same
    // event. The reader set for the outer wait is kept here and put back once this wait ends.
    const std::weak_ptr<platform::sync::CompletionReader> previous =
        platform::sync::SwapEventCallReader(pending->wake, inbox);
    // The event is only a hint, as nested waits share it; done decides, and is read under the lock
    // its writers hold.
    const bool answered = WaitServingCalls(
        [&] {
            platform::MutexLock guard(m_lock);
            return pending->done;
        },
        pending->wake, DeadlineAfter(kCallTimeoutMs));
    platform::sync::SwapEventCallReader(pending->wake, previous);
    inbox->Remove(self);
    platform::MutexLock guard(m_lock);
    // After a timeout this makes a late reply find no entry and be ignored. After LoseLink the
    // entry is already gone and the erase does nothing.
    m_pending.erase(callId);
    if (!answered) return RPC_E_TIMEOUT;
    if (FAILED(pending->transport)) return pending->transport;
    reply = std::move(pending->reply);
    return S_OK;
}

HRESULT Connection::RefuseReply()
{
    Close();
    return RPC_E_DISCONNECTED;
}

HRESULT Connection::WriteObject(WireWriter& out, IUnknown* object, REFIID iid)
{
    if (FindMarshaller(iid) == nullptr) return E_NOINTERFACE;
    if (object == nullptr) {
        out.U8(0);
        return S_OK;
    }
    // Calls on the object will run in the apartment of the thread that first writes it. An export
    // found again below keeps the apartment it was recorded with.
    const DWORD apartment = CurrentApartmentTarget();
    std::uint64_t id = 0;
    bool added = false;
    {
        platform::MutexLock guard(m_lock);
        if (!m_connected) {
            // The peer is gone: nothing would ever give this reference back.
            out.U8(0);
            return S_OK;
        }
        // One entry serves each pair of object and iid. Writing the same sink twice as the same
        // interface sends the same id both times and leaves refs at 2, so the peer must release it
        // twice.
        for (auto& [key, e] : m_exports) {
            if (e.object == object && IsEqualIID(e.iid, iid)) {
                ++e.refs;
                id = key;
                break;
            }
        }
        if (id == 0) {
            id = m_nextExport++;
            m_exports.emplace(id, Export{object, iid, 1, apartment, 0});
            added = true;
        }
    }
    if (added) {
        object->AddRef();
        ServeInApartment(apartment);
    }
    out.U8(1);
    out.U64(id);
    out.Guid(iid);
    return S_OK;
}

bool Connection::ReadObject(WireReader& in, REFIID iid, void** object)
{
    *object = nullptr;
    // An absent reference is a success with a null object, provided the flag itself could be read.
    if (!in.Flag()) return in.Ok();
    const std::uint64_t id = in.U64();
    const IID sent = in.Guid();
    // Id 0 names the activator, which is never handed out as an object. The iid must match because
    // the caller casts the proxy to the interface it asked for.
    if (!in.Ok() || id == kActivatorObject || !IsEqualIID(sent, iid)) return false;
    const InterfaceMarshaller* marshaller = FindMarshaller(iid);
    if (marshaller == nullptr) return false;
    *object = marshaller->makeProxy(shared_from_this(), id);
    return *object != nullptr;
}

void Connection::ProxyMade()
{
    platform::MutexLock guard(m_lock);
    ++m_proxies;
    m_everUsed = true;
}

// Each proxy stands for one reference at the peer. With two proxies on a client, the first to go
// sends a release frame and the second closes the connection instead. The choice is made under
// m_lock, but the socket is used after it is dropped.
void Connection::ProxyGone(std::uint64_t objectId)
{
    bool closeNow = false;
    bool sendRelease = false;
    {
        platform::MutexLock guard(m_lock);
        --m_proxies;
        sendRelease = m_connected;
        closeNow = m_side == Side::Client && m_proxies == 0;
    }
    if (closeNow) {
        Close();  // the peer releases everything this end held
        return;
    }
    if (!sendRelease) return;
    WireWriter frame;
    frame.U32(0);
    frame.U8(static_cast<std::uint8_t>(FrameKind::Release));
    frame.U64(objectId);
    Send(frame);
}

// Covers a client connection that never got a proxy, for instance after a failed activation, where
// no ProxyGone would come to close it.
void Connection::CloseIfUnused()
{
    bool unused = false;
    {
        platform::MutexLock guard(m_lock);
        unused = m_side == Side::Client && m_proxies == 0;
    }
    if (unused) Close();
}

void Connection::CountServerLock(IUnknown* object, bool lock)
{
    platform::MutexLock guard(m_lock);
    for (auto& [key, e] : m_exports) {
        if (e.object != object) continue;
        e.serverLocks += lock ? 1 : -1;
        // Keeps surplus unlocks of the peer from going negative and cancelling a later lock, which
        // ReleaseExport would then fail to undo.
        if (e.serverLocks < 0) e.serverLocks = 0;
        return;
    }
}

// Takes a frame without its length prefix. False means the peer broke the protocol; a well-formed
// request that cannot be met gets a failure reply and returns true.
bool Connection::HandleFrame(std::vector<std::uint8_t> body)
{
    WireReader in(body.data(), body.size());
    const auto kind = static_cast<FrameKind>(in.U8());
    switch (kind) {
    case FrameKind::Call: {
        const std::uint32_t callId = in.U32();
        const std::uint64_t objectId = in.U64();
        const std::uint16_t method = in.U16();
        if (!in.Ok() || callId == 0) return false;
        return HandleCall(callId, objectId, method, std::move(body), kCallHeaderSize - 4);
    }
    case FrameKind::Reply: {
        const std::uint32_t callId = in.U32();
        if (!in.Ok() || in.Remaining() < 4) return false;
        platform::MutexLock guard(m_lock);
        auto it = m_pending.find(callId);
        if (it == m_pending.end()) return true;  // a caller that gave up
        it->second->reply.body = std::move(body);
        it->second->done = true;
        // Signalled under m_lock: the caller must take that lock to remove its entry before
        // leaving Call, so its thread and its wake event still exist here.
        SetEvent(it->second->wake);
        return true;
    }
    case FrameKind::Release: {
        const std::uint64_t objectId = in.U64();
        if (!in.Complete()) return false;
        return HandleRelease(objectId);
    }
    }
    return false;
}

bool Connection::HandleRelease(std::uint64_t objectId)
{
    Export released{};
    {
        platform::MutexLock guard(m_lock);
        auto it = m_exports.find(objectId);
        if (it == m_exports.end()) return false;  // a reference the peer never had
        // With refs at 2 a release only counts down to 1; the next one reaches 0, and the entry is
        // erased under the lock so that no new call can find it.
        if (--it->second.refs > 0) return true;
        released = it->second;
        m_exports.erase(it);
    }
    // Not on this thread when its apartment is gone: it may be a thread
    // that reads while it waits, holding what a release could need.
    if (!RunInApartment(released.apartment, [released] { ReleaseExport(released); })) {
        RunInApartment(0, [released] { ReleaseExport(released); });
    }
    return true;
}

// Expects an export already taken out of m_exports. Locks are undone first, while the export's
// reference still holds the object; the factory is queried for because the export may be of
// another interface.
void Connection::ReleaseExport(const Export& e)
{
    if (e.serverLocks > 0) {
        IClassFactory* factory = nullptr;
        if (SUCCEEDED(e.object->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory)))) {
            for (int i = 0; i < e.serverLocks; ++i) factory->LockServer(FALSE);
            factory->Release();
        }
    }
    e.object->Release();
}

WireWriter Connection::BeginReply(std::uint32_t callId)
{
    WireWriter frame;
    frame.U32(0);
    frame.U8(static_cast<std::uint8_t>(FrameKind::Reply));
    frame.U32(callId);
    return frame;
}

void Connection::SendReplyFailure(std::uint32_t callId, HRESULT hr)
{
    WireWriter frame = BeginReply(callId);
    frame.I32(hr);
    Send(frame);
}

bool Connection::HandleCall(std::uint32_t callId, std::uint64_t objectId, std::uint16_t method,
                            std::vector<std::uint8_t> body, size_t argsOffset)
{
    if (objectId == kActivatorObject) {
        WireReader args(body.data() + argsOffset, body.size() - argsOffset);
        // Method 0 is the only one the activator has; another number counts as a malformed frame.
        if (method != 0) return false;
        return HandleActivation(callId, args);
    }
    IUnknown* object = nullptr;
    IID iid{};
    DWORD apartment = 0;
    {
        platform::MutexLock guard(m_lock);
        auto it = m_exports.find(objectId);
        if (it != m_exports.end()) {
            object = it->second.object;
            iid = it->second.iid;
            apartment = it->second.apartment;
            object->AddRef();  // for the call, however the peer's references go meanwhile
        }
    }
    // An unknown id fails only this call and leaves the connection open, unlike a release of an
    // unknown id.
    if (object == nullptr) {
        SendReplyFailure(callId, CO_E_OBJNOTCONNECTED);
        return true;
    }
    auto self = shared_from_this();
    // Shared because the job must be copyable for std::function and because a postponed call reads
    // the same argument bytes again.
    auto shared = std::make_shared<std::vector<std::uint8_t>>(std::move(body));
    const bool posted = RunInApartment(apartment, [self, callId, object, iid, method, shared, argsOffset] {
        ServeCall(self, callId, object, iid, method, shared, argsOffset);
    });
    if (!posted) {
        // The job will not run, so the reference taken for it is given back here.
        object->Release();
        SendReplyFailure(callId, RPC_E_DISCONNECTED);
    }
    return true;
}

// Owns the object reference taken in HandleCall and passes it to the kept job if the call is
// postponed, so it is released once, after the run that completes.
void Connection::ServeCall(const std::shared_ptr<Connection>& self, std::uint32_t callId, IUnknown* object, IID iid,
                           std::uint16_t method, const std::shared_ptr<std::vector<std::uint8_t>>& body,
                           size_t argsOffset)
{
    IncomingCallFrame frame;
    if (self->RunCall(frame, callId, object, iid, method, *body, argsOffset)) {
        // Postponed: the object stays held until the call has run.
        KeepPostponed([self, callId, object, iid, method, body, argsOffset] {
            ServeCall(self, callId, object, iid, method, body, argsOffset);
        });
        return;
    }
    object->Release();
    if (frame.MayReleasePostponed()) RunPostponedCalls();
}

bool Connection::RunCall(IncomingCallFrame& frame, std::uint32_t callId, IUnknown* object, REFIID iid,
                         std::uint16_t method, const std::vector<std::uint8_t>& body, size_t argsOffset)
{
    const InterfaceMarshaller* marshaller = FindMarshaller(iid);
    // A new reader and a new reply for each run, so a postponed call starts again from its first
    // argument with nothing left over from the earlier attempt.
    WireReader args(body.data() + argsOffset, body.size() - argsOffset);
    WireWriter reply = BeginReply(callId);
    bool wellFormed = false;
    {
        CallingProcessScope scope(m_peerProcess);
        wellFormed = marshaller != nullptr && marshaller->stub(object, method, args, reply, *this);
    }
    // The answer of a postponed call is the one of its later run.
    if (frame.Leave()) return true;
    // Checked only after Leave, so a run that was postponed is not judged by what its stub
    // returned.
    if (!wellFormed) {
        Close();
        return false;
    }
    Send(reply);
    return false;
}

bool Connection::HandleActivation(std::uint32_t callId, WireReader& args)
{
    const CLSID clsid = args.Guid();
    const IID iid = args.Guid();
    if (!args.Complete()) return false;
    DWORD apartment = 0;
    // No apartment for the class means this process no longer serves it; the request is well
    // formed, so it gets an answer and the connection stays.
    if (!LocalServerApartment(clsid, apartment)) {
        SendReplyFailure(callId, CO_E_SERVER_STOPPING);
        return true;
    }
    ServeInApartment(apartment);
    auto self = shared_from_this();
    const bool posted = RunInApartment(apartment, [self, callId, clsid, iid] {
        WireWriter reply = self->BeginReply(callId);
        if (FindMarshaller(iid) == nullptr) {
            reply.I32(E_NOINTERFACE);
            self->Send(reply);
            return;
        }
        void* object = nullptr;
        HRESULT hr = S_OK;
        {
            CallingProcessScope scope(self->m_peerProcess);
            hr = LocalServerClassObjectForPeer(clsid, iid, &object);
        }
        reply.I32(hr);
        if (SUCCEEDED(hr)) {
            // Done inside the job so that the export records the class object's own apartment.
            // WriteObject takes its own reference, and the one received above is released next.
            self->WriteObject(reply, static_cast<IUnknown*>(object), iid);
            static_cast<IUnknown*>(object)->Release();
        }
        self->Send(reply);
    });
    if (!posted) SendReplyFailure(callId, CO_E_SERVER_STOPPING);
    return true;
}

void Connection::LoseLink()
{
    std::unordered_map<std::uint32_t, std::shared_ptr<PendingCall>> pending;
    {
        platform::MutexLock guard(m_lock);
        m_connected = false;
        pending.swap(m_pending);
        // Still under m_lock, for a waiting caller reads these fields under it and cannot leave
        // Call, or end its thread, before it is dropped.
        for (auto& [id, call] : pending) {
            call->done = true;
            call->transport = RPC_E_DISCONNECTED;
            SetEvent(call->wake);
        }
        m_readerTurn.notify_all();
    }
    Close();
    if (m_stepAside >= 0) platform::sync::SignalWakeFd(m_stepAside);
}

// LoseLink must come first: once m_connected is false, WriteObject adds no more exports, so the
// swap below takes the last of them.
void Connection::Disconnect()
{
    LoseLink();
    std::unordered_map<std::uint64_t, Export> exports;
    {
        platform::MutexLock guard(m_lock);
        exports.swap(m_exports);
    }
    for (auto& [id, e] : exports) {
        // When the apartment's thread has no queue any more, the object is released on the current
        // thread instead of being leaked.
        if (!RunInApartment(e.apartment, [e = e] { ReleaseExport(e); })) ReleaseExport(e);
    }
}

}  // namespace platform::com::marshal
