#pragma once

// Module objects of an executable COM server: CAtlExeModuleT (a local
// server) and CAtlServiceModuleT (one that also runs as a service). The
// program makes one static object of its class T derived from either and
// calls WinMain; T may redefine any step below (the calls go through T):
//
//   WinMain      InitializeCom, ParseCommandLine (false ends the run with
//                its code), Start (service module) or Run, UninitializeCom
//   Run          PreMessageLoop; S_OK: RunMessageLoop; success: PostMessageLoop
//   PreMessageLoop  RegisterClassObjects (the object map's classes, local
//                server, multiple use, suspended; S_FALSE: none, no delayed
//                shutdown), the shutdown monitor with delayed shutdown,
//                CoResumeClassObjects
//   RunMessageLoop  GetMessageW / TranslateMessage / DispatchMessageW until WM_QUIT
//   PostMessageLoop RevokeClassObjects; with delayed shutdown Sleep(m_dwPause)
//   Lock/Unlock  the module's count, taken by every object and LockServer;
//                the last Unlock posts WM_QUIT to the main thread, or with
//                delayed shutdown marks activity and signals the monitor,
//                which posts WM_QUIT at once (PostMessageLoop ends it and
//                closes its event)
//
// The service module adds (m_bService, false by default, says which mode
// the program runs in): the service name (string resource
// nServiceNameID, at most 255 characters), m_bService, m_status and its
// handle; Start runs the service control dispatcher with ServiceMain in
// service mode, else Run; ServiceMain registers Handler, reports
// START_PENDING, initialises COM (a failure reports SERVICE_STOPPED), runs
// Run without delayed shutdown, uninitialises COM and reports
// SERVICE_STOPPED; PreMessageLoop in service mode runs InitializeSecurity
// first and reports SERVICE_RUNNING ("Service started/resumed" in the event
// log) before resuming the class objects; Handler sends stop to OnStop
// (STOP_PENDING, WM_QUIT to the loop's thread), pause, continue,
// interrogate and shutdown to their On* members, every other control to
// OnUnknownRequest ("Bad service request"); LogEvent formats at most 255
// characters, writes them to standard output outside service mode and
// reports them as one information entry under the service's name.
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/base/clock.h"
#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/base/resources.h"
#include "platform/base/wide_format.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/apartments.h"
#include "platform/com/atl/com_coclass.h"
#include "platform/com/atl/com_module.h"
#include "platform/com/local_servers.h"
#include "platform/files/command_line.h"
#include "platform/services/event_log.h"
#include "platform/services/service_manager.h"
#include "platform/sync/events.h"
#include "platform/sync/handles.h"
#include "platform/sync/messages.h"
#include "platform/sync/threads.h"
#include "platform/sync/waits.h"

template <class T>
class CAtlExeModuleT : public CAtlModule {
public:
    CAtlExeModuleT()
    {
        s_module = static_cast<T*>(this);
        atl_detail::g_moduleLockHook = &LockThunk;
        atl_detail::g_moduleUnlockHook = &UnlockThunk;
        m_dwMainThreadID = GetCurrentThreadId();
    }
    ~CAtlExeModuleT()
    {
        atl_detail::g_moduleLockHook = nullptr;
        atl_detail::g_moduleUnlockHook = nullptr;
        s_module = nullptr;
    }
    CAtlExeModuleT(const CAtlExeModuleT&) = delete;
    CAtlExeModuleT& operator=(const CAtlExeModuleT&) = delete;

    int WinMain(int showCmd)
    {
        T* self = static_cast<T*>(this);
        m_dwMainThreadID = GetCurrentThreadId();
        HRESULT hr = self->InitializeCom();
        if (FAILED(hr)) return hr;
        if (self->ParseCommandLine(GetCommandLineW(), &hr)) hr = self->Run(showCmd);
        self->UninitializeCom();
        return hr;
    }

    // Switches of the command line; false ends the run with *result.
    bool ParseCommandLine(LPCWSTR, HRESULT* result)
    {
        *result = S_OK;
        return true;
    }

    static HRESULT InitializeCom() { return CoInitialize(nullptr); }
    static void UninitializeCom() { CoUninitialize(); }

    HRESULT Run(int showCmd = 0)
    {
        T* self = static_cast<T*>(this);
        // The thread's queue exists before any class is served, so that the
        // WM_QUIT of an early last release finds it.
        MSG peeked{};
        PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);
        HRESULT hr = self->PreMessageLoop(showCmd);
        if (SUCCEEDED(hr)) {
            if (hr == S_OK) self->RunMessageLoop();
            hr = self->PostMessageLoop();
        }
        return hr;
    }

    HRESULT PreMessageLoop(int)
    {
        T* self = static_cast<T*>(this);
        HRESULT hr = self->RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED);
        if (FAILED(hr)) return hr;
        if (hr == S_FALSE) {
            m_bDelayShutdown = false;
            return S_FALSE;
        }
        if (m_bDelayShutdown && !StartMonitor()) {
            self->RevokeClassObjects();
            return E_FAIL;
        }
        return ResumeClassObjects();
    }

    void RunMessageLoop()
    {
        MSG msg{};
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }

    HRESULT PostMessageLoop()
    {
        const HRESULT hr = static_cast<T*>(this)->RevokeClassObjects();
        StopMonitor();
        if (m_bDelayShutdown) Sleep(m_dwPause);
        return hr;
    }

    LONG Lock() { return IncrementLockCount(); }
    LONG Unlock()
    {
        const LONG left = DecrementLockCount();
        if (left == 0) {
            if (m_bDelayShutdown && m_hEventShutdown != nullptr) {
                m_bActivity = true;
                SetEvent(m_hEventShutdown);
            } else {
                PostThreadMessageW(m_dwMainThreadID, WM_QUIT, 0, 0);
            }
        }
        return left;
    }

    // Registers the class objects of the object map; S_FALSE when the map
    // is empty.
    HRESULT RegisterClassObjects(DWORD context, DWORD flags)
    {
        auto& map = atl_detail::ObjectMap();
        if (map.empty()) return S_FALSE;
        for (AtlObjectMapEntry& e : map) {
            const HRESULT hr = RegisterClassObject(e, context, flags);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    // One class of the object map; S_FALSE when the map does not hold it.
    static HRESULT RegisterClassObject(REFCLSID clsid, DWORD context, DWORD flags)
    {
        AtlObjectMapEntry* entry = AtlFindObjectEntry(clsid);
        return entry != nullptr ? RegisterClassObject(*entry, context, flags) : S_FALSE;
    }
    // Revokes every registered class object, stopping at the first failure.
    static HRESULT RevokeClassObjects()
    {
        for (AtlObjectMapEntry& e : atl_detail::ObjectMap()) {
            if (e.registrationCookie == 0) continue;
            const HRESULT hr = CoRevokeClassObject(e.registrationCookie);
            if (FAILED(hr)) return hr;
            e.registrationCookie = 0;
        }
        return S_OK;
    }

    // Resumes the class objects; on failure stops the monitor (bounded by
    // twice the time-out) and revokes them.
    HRESULT ResumeClassObjects()
    {
        const HRESULT hr = CoResumeClassObjects();
        if (FAILED(hr)) {
            StopMonitor();
            static_cast<T*>(this)->RevokeClassObjects();
        }
        return hr;
    }

    // The shutdown monitor: one thread that waits on the shutdown event and
    // posts WM_QUIT to the main thread.
    bool StartMonitor()
    {
        m_monitorStopping = false;
        m_hEventShutdown = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (m_hEventShutdown == nullptr) return false;
        DWORD threadId = 0;
        m_hMonitor = CreateThread(nullptr, 0, &MonitorProc, this, 0, &threadId);
        if (m_hMonitor == nullptr) {
            CloseHandle(m_hEventShutdown);
            m_hEventShutdown = nullptr;
            return false;
        }
        return true;
    }

    DWORD m_dwMainThreadID = 0;
    DWORD m_dwTimeOut = 5000;
    DWORD m_dwPause = 1000;
    bool m_bDelayShutdown = true;
    bool m_bActivity = false;
    HANDLE m_hEventShutdown = nullptr;
    HANDLE m_hMonitor = nullptr;

protected:
    static T* Module() { return s_module; }

private:
    static HRESULT RegisterClassObject(AtlObjectMapEntry& entry, DWORD context, DWORD flags)
    {
        if (entry.registrationCookie != 0) return S_OK;
        IUnknown* factory = nullptr;
        HRESULT hr = entry.createClassObject(IID_IUnknown, reinterpret_cast<void**>(&factory));
        if (FAILED(hr)) return hr;
        DWORD cookie = 0;
        hr = CoRegisterClassObject(*entry.clsid, factory, context, flags, &cookie);
        factory->Release();
        if (SUCCEEDED(hr)) entry.registrationCookie = cookie;
        return hr;
    }

    static DWORD WINAPI MonitorProc(LPVOID parameter)
    {
        auto* self = static_cast<CAtlExeModuleT*>(parameter);
        // A server that no client has reached within the time-out ends by
        // itself: the client COM started it for went elsewhere (another
        // launch won) or away. Its class objects are suspended first, in
        // step with the server process's count, so an activation that
        // comes in the meantime starts a new server rather than one that
        // is ending.
        if (WaitForSingleObject(self->m_hEventShutdown, self->m_dwTimeOut) == WAIT_TIMEOUT) {
            if (!self->m_monitorStopping && UnusedAndSuspended()) {
                PostThreadMessageW(self->m_dwMainThreadID, WM_QUIT, 0, 0);
                return 0;
            }
            WaitForSingleObject(self->m_hEventShutdown, INFINITE);
        }
        if (!self->m_monitorStopping) PostThreadMessageW(self->m_dwMainThreadID, WM_QUIT, 0, 0);
        return 0;
    }

    // No object lives and no reference holds the server process; that
    // process's count then marks it as ending.
    static bool UnusedAndSuspended()
    {
        if (CAtlModule::GetLockCount() != 0) return false;
        CoAddRefServerProcess();
        return CoReleaseServerProcess() == 0;
    }

    // Ends the monitor, bounded by twice the time-out, and closes its event.
    void StopMonitor()
    {
        if (m_hMonitor == nullptr) return;
        m_monitorStopping = true;
        SetEvent(m_hEventShutdown);
        WaitForSingleObject(m_hMonitor, m_dwTimeOut * 2);
        CloseHandle(m_hMonitor);
        m_hMonitor = nullptr;
        HANDLE event = m_hEventShutdown;
        m_hEventShutdown = nullptr;
        CloseHandle(event);
    }

    std::atomic<bool> m_monitorStopping{false};

    static LONG LockThunk() { return s_module != nullptr ? s_module->Lock() : IncrementLockCount(); }
    static LONG UnlockThunk() { return s_module != nullptr ? s_module->Unlock() : DecrementLockCount(); }

    static inline T* s_module = nullptr;
};

template <class T, UINT nServiceNameID>
class CAtlServiceModuleT : public CAtlExeModuleT<T> {
public:
    CAtlServiceModuleT()
    {
        m_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        m_status.dwCurrentState = SERVICE_STOPPED;
        m_status.dwControlsAccepted = SERVICE_ACCEPT_STOP;
        LoadServiceName();
    }

    int WinMain(int showCmd)
    {
        T* self = static_cast<T*>(this);
        this->m_dwMainThreadID = GetCurrentThreadId();
        if (m_szServiceName[0] == 0) LoadServiceName();
        HRESULT hr = S_OK;
        if (!self->ParseCommandLine(GetCommandLineW(), &hr)) return hr;
        return self->Start(showCmd);
    }

    // Service mode when started by the service manager (the dispatcher
    // connects), else the local-server run.
    HRESULT Start(int showCmd)
    {
        T* self = static_cast<T*>(this);
        if (m_bService) {
            const SERVICE_TABLE_ENTRYW table[] = {{m_szServiceName, &ServiceMainThunk}, {nullptr, nullptr}};
            if (!StartServiceCtrlDispatcherW(table)) return static_cast<HRESULT>(GetLastError());
            platform::MutexLock lock(m_statusLock);
            return static_cast<HRESULT>(m_status.dwWin32ExitCode);
        }
        HRESULT hr = self->InitializeCom();
        if (FAILED(hr)) return hr;
        hr = self->Run(showCmd);
        self->UninitializeCom();
        return hr;
    }

    void ServiceMain(DWORD, LPWSTR*)
    {
        T* self = static_cast<T*>(this);
        SERVICE_STATUS_HANDLE registered = RegisterServiceCtrlHandlerW(m_szServiceName, &HandlerThunk);
        {
            platform::MutexLock lock(m_statusLock);
            m_status.dwCurrentState = SERVICE_START_PENDING;
            m_hServiceStatus = registered;
        }
        if (registered == nullptr) {
            self->LogEvent(u"Handler not installed");
            return;
        }
        SetServiceStatus(SERVICE_START_PENDING);
        this->m_dwThreadID = GetCurrentThreadId();
        const HRESULT hr = self->InitializeCom();
        if (FAILED(hr)) {
            SetServiceStatus(SERVICE_STOPPED, static_cast<DWORD>(hr));
            return;
        }
        this->m_bDelayShutdown = false;
        const HRESULT result = self->Run(SW_HIDE_DEFAULT);
        self->UninitializeCom();
        SetServiceStatus(SERVICE_STOPPED, static_cast<DWORD>(result));
    }

    HRESULT PreMessageLoop(int showCmd)
    {
        T* self = static_cast<T*>(this);
        if (m_bService) {
            const HRESULT security = self->InitializeSecurity();
            if (FAILED(security)) return security;
        }
        HRESULT hr = self->RegisterClassObjects(CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED);
        (void)showCmd;
        if (FAILED(hr)) return hr;
        if (hr == S_FALSE) {
            this->m_bDelayShutdown = false;
            return S_FALSE;
        }
        if (this->m_bDelayShutdown && !this->StartMonitor()) {
            self->RevokeClassObjects();
            return E_FAIL;
        }
        if (m_bService && CurrentState() == SERVICE_START_PENDING) {
            self->LogEvent(u"Service started/resumed");
            SetServiceStatus(SERVICE_RUNNING);
        }
        return this->ResumeClassObjects();
    }

    HRESULT Run(int showCmd = 0)
    {
        m_dwThreadID = GetCurrentThreadId();
        return CAtlExeModuleT<T>::Run(showCmd);
    }

    // A service's objects only count; its loop ends by the stop control.
    LONG Unlock()
    {
        if (m_bService) return this->DecrementLockCount();
        return CAtlExeModuleT<T>::Unlock();
    }

    // Nothing to set up by default; a service states who may call it here.
    HRESULT InitializeSecurity() { return S_OK; }

    void Handler(DWORD opcode)
    {
        T* self = static_cast<T*>(this);
        switch (opcode) {
        case SERVICE_CONTROL_STOP: self->OnStop(); break;
        case SERVICE_CONTROL_PAUSE: self->OnPause(); break;
        case SERVICE_CONTROL_CONTINUE: self->OnContinue(); break;
        case SERVICE_CONTROL_INTERROGATE: self->OnInterrogate(); break;
        case SERVICE_CONTROL_SHUTDOWN: self->OnShutdown(); break;
        default: self->OnUnknownRequest(opcode); break;
        }
    }
    void OnStop()
    {
        SetServiceStatus(SERVICE_STOP_PENDING);
        PostThreadMessageW(m_dwThreadID, WM_QUIT, 0, 0);
    }
    void OnPause() {}
    void OnContinue() {}
    void OnInterrogate()
    {
        platform::MutexLock lock(m_statusLock);
        ::SetServiceStatus(m_hServiceStatus, &m_status);
    }
    void OnShutdown() {}
    void OnUnknownRequest(DWORD) { static_cast<T*>(this)->LogEvent(u"Bad service request"); }

    // Reports the state (and, with it, the exit code); ServiceMain's thread
    // and the handler's both report.
    void SetServiceStatus(DWORD state, DWORD exitCode = NO_ERROR)
    {
        platform::MutexLock lock(m_statusLock);
        m_status.dwCurrentState = state;
        m_status.dwWin32ExitCode = exitCode;
        m_status.dwCheckPoint = 0;
        m_status.dwWaitHint = 0;
        if (state == SERVICE_STOPPED || state == SERVICE_STOP_PENDING) m_status.dwControlsAccepted = 0;
        else m_status.dwControlsAccepted = m_dwControlsAccepted;
        ::SetServiceStatus(m_hServiceStatus, &m_status);
    }
    // The state last reported.
    DWORD CurrentState()
    {
        platform::MutexLock lock(m_statusLock);
        return m_status.dwCurrentState;
    }

    void LogEvent(LPCWSTR format, ...)
    {
        WCHAR message[256] = {};
        va_list args;
        va_start(args, format);
        std::u16string text;
        platform::FormatWideV(platform::FormatLocale::Current, format, args, text);
        va_end(args);
        text.resize(std::min<size_t>(text.size(), 255));
        std::copy(text.begin(), text.end(), message);
        message[text.size()] = 0;
        if (!m_bService) std::printf("%s\n", platform::Utf16ToUtf8(text).c_str());
        HANDLE source = RegisterEventSourceW(nullptr, m_szServiceName);
        if (source == nullptr) return;
        LPCWSTR strings[] = {message};
        ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, strings, nullptr);
        DeregisterEventSource(source);
    }

    // The handle a module that registers its control handler itself got:
    // the handler may already report a status on its own thread.
    void SetServiceStatusHandle(SERVICE_STATUS_HANDLE handle)
    {
        platform::MutexLock lock(m_statusLock);
        m_hServiceStatus = handle;
    }

    WCHAR m_szServiceName[256] = {};
    SERVICE_STATUS_HANDLE m_hServiceStatus J82_GUARDED_BY(m_statusLock) = nullptr;
    SERVICE_STATUS m_status J82_GUARDED_BY(m_statusLock){};
    // What the running service accepts (SetServiceStatus applies it).
    DWORD m_dwControlsAccepted = SERVICE_ACCEPT_STOP;
    bool m_bService = false;
    std::atomic<DWORD> m_dwThreadID{0};  // the loop's thread, read by the handler

private:
    // Guards the status reported (m_status) and, where the module registers
    // the handler itself, its handle; held across SetServiceStatus, which
    // takes only the service manager's own locks.
    platform::Mutex m_statusLock;
    static constexpr int SW_HIDE_DEFAULT = 0;

    void LoadServiceName() { LoadStringW(ThisModuleHandle(), nServiceNameID, m_szServiceName, 256); }

    static void WINAPI ServiceMainThunk(DWORD argc, LPWSTR* argv)
    {
        CAtlExeModuleT<T>::Module()->ServiceMain(argc, argv);
    }
    static void WINAPI HandlerThunk(DWORD opcode) { CAtlExeModuleT<T>::Module()->Handler(opcode); }
};
