#pragma once

// Local servers: a program whose classes other processes create. It
// registers their class objects for CLSCTX_LOCAL_SERVER (usually
// REGCLS_SUSPENDED, then CoResumeClassObjects once all are in), and its
// thread's message loop serves the calls of clients: a call on an object
// of a single-threaded apartment arrives as a queued message that the
// thread's DispatchMessageW runs. A client's objects are released when
// its connection closes (the client ended or was killed); a call into a
// server that went away answers RPC_E_DISCONNECTED.
#include <cstdint>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/security/security_descriptor.h"

constexpr DWORD RPC_C_AUTHN_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_AUTHN_LEVEL_NONE = 1;
constexpr DWORD RPC_C_AUTHN_LEVEL_CONNECT = 2;
constexpr DWORD RPC_C_AUTHN_LEVEL_CALL = 3;
constexpr DWORD RPC_C_AUTHN_LEVEL_PKT = 4;
constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_INTEGRITY = 5;
constexpr DWORD RPC_C_AUTHN_LEVEL_PKT_PRIVACY = 6;

constexpr DWORD RPC_C_IMP_LEVEL_DEFAULT = 0;
constexpr DWORD RPC_C_IMP_LEVEL_ANONYMOUS = 1;
constexpr DWORD RPC_C_IMP_LEVEL_IDENTIFY = 2;
constexpr DWORD RPC_C_IMP_LEVEL_IMPERSONATE = 3;
constexpr DWORD RPC_C_IMP_LEVEL_DELEGATE = 4;

constexpr DWORD EOAC_NONE = 0;

struct SOLE_AUTHENTICATION_SERVICE {
    DWORD dwAuthnSvc;
    DWORD dwAuthzSvc;
    OLECHAR* pPrincipalName;
    HRESULT hr;
};

extern "C" {
// The server process's reference count; a server holds one per object it
// serves. At its last release the local-server class objects are
// suspended (their endpoints withdrawn, so that new clients start a new
// server); the server then ends its message loop itself.
J82_PLATFORM_API ULONG CoAddRefServerProcess();
J82_PLATFORM_API ULONG CoReleaseServerProcess();
J82_PLATFORM_API HRESULT CoSuspendClassObjects();
// Accepted once per process and recorded (the stand-in admits every caller
// of the same user); a second call answers RPC_E_TOO_LATE.
J82_PLATFORM_API HRESULT CoInitializeSecurity(PSECURITY_DESCRIPTOR securityDescriptor, LONG authServiceCount,
                                              SOLE_AUTHENTICATION_SERVICE* authServices, void* reserved1,
                                              DWORD authnLevel, DWORD impLevel, void* authList, DWORD capabilities,
                                              void* reserved3);
}

namespace platform::com {

// During a call from another process: that process's id, as the
// connection's peer credentials give it; 0 outside such a call (an
// in-process caller).
J82_PLATFORM_API DWORD CallingProcessId();

// For a call that may wait long (for a lock another client holds), asked
// by its callee before it does anything. A wait that serves the thread's
// calls runs the next ones inside it, and a call inside another one holds
// that one up until it returns: true when this call runs inside another
// call (a scan's read, say) that did not ask the same and say that it holds
// nothing while it waits. The callee then returns at once, without effect,
// and the call is run again from the start once the calls it ran inside
// have returned; its caller gets the answer of that run. False at the top
// of the thread, inside calls that asked with holdsNothingWhileWaiting
// (waiters may wait inside one another, none of them holding up more than
// its own waiting), on a thread of the multithreaded apartment and outside
// a call from another process: the callee goes on. holdsNothingWhileWaiting
// says whether a waiter inside this call may run: false for a call that,
// once its wait is over, holds what the waiter would wait for while it
// goes on waiting for other things (the device). A callee that asked with
// false for a first step may ask again with true once that step is done
// and it holds nothing any more: the calls postponed inside that step run
// then, inside it, before this returns.
J82_PLATFORM_API bool PostponeCallInsideAnother(bool holdsNothingWhileWaiting);

// Work of the server's own on the thread of a single-threaded apartment,
// outside any incoming call (its message loop's), that calls out and may
// wait there serving the thread's calls. While it lives it counts as a
// call that lets no waiter in: a call that comes inside its waits and asks
// PostponeCallInsideAnother is postponed, and runs once the work has ended.
class J82_PLATFORM_API ApartmentWorkScope {
public:
    ApartmentWorkScope();
    ~ApartmentWorkScope();
    ApartmentWorkScope(const ApartmentWorkScope&) = delete;
    ApartmentWorkScope& operator=(const ApartmentWorkScope&) = delete;
};

// What CoInitializeSecurity was given, for tests.
struct RecordedSecurity {
    bool initialised = false;
    bool hadSecurityDescriptor = false;
    LONG authServiceCount = 0;
    DWORD authnLevel = 0;
    DWORD impLevel = 0;
    DWORD capabilities = 0;
    // Of an absolute descriptor: whether it has a DACL, and its owner's and
    // group's SID bytes (empty: none).
    bool daclPresent = false;
    std::vector<BYTE> owner;
    std::vector<BYTE> group;
};
J82_PLATFORM_API RecordedSecurity RecordedComSecurity();

// The server process's reference count now, for tests.
J82_PLATFORM_API ULONG ServerProcessReferences();
// Whether the server is on its way out: its last release suspended the class
// objects and nothing resumed them since. An object made now would outlive
// its server: the class object answers CO_E_SERVER_STOPPING instead, and the
// client starts over with a new server.
J82_PLATFORM_API bool ServerProcessStopping();

}  // namespace platform::com
