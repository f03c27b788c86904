#pragma once

// Class activation: finding a class's class object and making instances.
// CoGetClassObject tries, in this order, the platform's own classes (the
// Global Interface Table), the class objects this process registered
// (CoRegisterClassObject), in-process servers named by
// HKCR\CLSID\{...}\InprocServer32 (loaded with LoadLibraryW, asked through
// DllGetClassObject), and local servers (a running server's published
// endpoint, else the server started from its AppID's LocalService or its
// LocalServer32 command line; local_servers.h).
// A class none of them knows answers REGDB_E_CLASSNOTREG.
#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/com/unknown.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD REGCLS_SINGLEUSE = 0;
constexpr DWORD REGCLS_MULTIPLEUSE = 1;
constexpr DWORD REGCLS_MULTI_SEPARATE = 2;
constexpr DWORD REGCLS_SUSPENDED = 4;
constexpr DWORD REGCLS_SURROGATE = 8;

struct COSERVERINFO;  // remote machines are not supported: always null

// The exports an in-process server library offers.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID iid, void** object);
using DllCanUnloadNowFunction = HRESULT (*)();

extern "C" {
J82_PLATFORM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* serverInfo, REFIID iid,
                                          void** object);
J82_PLATFORM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** object);
// Holds a reference to the class object until it is revoked. A class object
// registered REGCLS_MULTIPLEUSE for CLSCTX_LOCAL_SERVER also serves
// in-process requests; REGCLS_SUSPENDED hides it until CoResumeClassObjects.
J82_PLATFORM_API HRESULT CoRegisterClassObject(REFCLSID clsid, IUnknown* classObject, DWORD context, DWORD flags,
                                               LPDWORD cookie);
// CO_E_OBJNOTREG for a cookie that is not registered.
J82_PLATFORM_API HRESULT CoRevokeClassObject(DWORD cookie);
J82_PLATFORM_API HRESULT CoResumeClassObjects();
// Unloads every in-process server whose DllCanUnloadNow answers S_OK; a
// server without that export stays loaded.
J82_PLATFORM_API void CoFreeUnusedLibraries();
J82_PLATFORM_API void CoFreeUnusedLibrariesEx(DWORD unloadDelay, DWORD reserved);
}

namespace platform {

// Test hook: the in-process server libraries COM holds loaded now.
J82_PLATFORM_API size_t LoadedInprocServerCount();

}  // namespace platform
