/*
 * Runs a COM local server either as a Windows service or as a plain process. Main selects the
 * instance from the program's file name; a registration switch is then carried out and the process
 * ends, otherwise Start looks in the AppID key to choose the mode. The service goes through the
 * dispatcher to ServiceMain, the plain process runs on the main thread, and both pass through
 * PreMessageLoop, RunMessageLoop and PostMessageLoop. The system's callbacks are static and reach
 * the object through s_this. The instance must be selected before Start, which needs its AppID.
 */
#include "hal/service/j82hq/j82_service_module.h"

#include <algorithm>

#include "hal/service/j82hq/caller_token_sids.h"
#include "hal/service/j82hq/command_line_switches.h"
#include "platform/com/local_servers.h"
#include "platform/files/command_line.h"
#include "platform/files/modules.h"
#include "platform/services/console_control.h"
#include "support/diagnostics/diag_sink.h"

// Set by the constructor and used without a null check by the static callbacks, so the module must
// exist before the dispatcher or a handler is started.
CPYRHALJ82ServiceModule* CPYRHALJ82ServiceModule::s_this = nullptr;

namespace {

// Device events do not depend on this mask; they come from the notification that RegisterHandlers
// requests.
constexpr DWORD kAcceptedControls = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE | SERVICE_ACCEPT_SHUTDOWN |
                                    SERVICE_ACCEPT_HARDWAREPROFILECHANGE | SERVICE_ACCEPT_POWEREVENT |
                                    SERVICE_ACCEPT_SESSIONCHANGE;

// {6BDD1FC6-810F-11D0-BEC7-08002BE2092F}
constexpr GUID kStillImageInterfaceClass = {
    0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

// RPC_E_CHANGED_MODE means the thread already belongs to the other apartment model; that is
// accepted only when Mscoree.dll is loaded in the process. It is still a failure code, so callers
// test SUCCEEDED separately before they call CoUninitialize.
bool ComUsable(HRESULT hr) { return SUCCEEDED(hr) || (hr == RPC_E_CHANGED_MODE && GetModuleHandleW(u"Mscoree.dll")); }

// A string value by the device-key rules (type, 520 bytes, even, ended).
bool ReadStrictString(HKEY key, const WCHAR* valueName, std::u16string& text)
{
    BYTE data[520] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    // A value longer than the buffer fails here with ERROR_MORE_DATA, so a string is never taken
    // cut off.
    if (RegQueryValueExW(key, valueName, nullptr, &type, data, &size) != ERROR_SUCCESS) return false;
    if ((type != REG_SZ && type != REG_EXPAND_SZ) || size % 2 != 0) return false;
    text.assign(size / 2, u'\0');
    // Joins the bytes low byte first: 0x4A, 0x00 becomes 0x004A, the letter J.
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    // A value of zero bytes passes as an empty string; anything longer must end in a terminator.
    if (!text.empty() && text.back() != u'\0') return false;
    // Cuts at the first terminator: 8 bytes holding A, B and two zeros give 4 units, then a text
    // of 2.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return true;
}

}  // namespace

CPYRHALJ82ServiceModule::CPYRHALJ82ServiceModule()
{
    s_this = this;
    m_dwTimeOut = 5000;
    m_dwPause = 1000;
    m_dwControlsAccepted = kAcceptedControls;
}

int CPYRHALJ82ServiceModule::Main()
{
    // Unlock posts WM_QUIT to this thread, so the id is stored before a client can come and go.
    m_dwMainThreadID = GetCurrentThreadId();
    const int selected = m_logic.InitInstanceFromModuleName();
    if (selected == 0) {
        // At most 255 characters are copied, which puts the terminator at index 255 at the latest.
        const std::u16string name = m_logic.m_strBaseName.substr(0, 255);
        std::copy(name.begin(), name.end(), m_szServiceName);
        m_szServiceName[name.size()] = 0;
    }
    StartDiagSink(u"Lumexa", u"J82HAL");
    const HRESULT com = CoInitialize(nullptr);
    // Stays the exit code when the file name selects no instance.
    int exitCode = -1;
    if (selected == 0) {
        HRESULT result = S_OK;
        // A handled switch makes ParseCommandLine return false, and the outcome of the
        // registration becomes the exit code.
        exitCode = ParseCommandLine(GetCommandLineW(), &result) ? Start(0) : result;
    }
    StopDiagSink();
    if (SUCCEEDED(com)) CoUninitialize();
    return exitCode;
}

// Returns true when the server is to run. False means a switch was handled and *result holds its
// outcome.
bool CPYRHALJ82ServiceModule::ParseCommandLine(LPCWSTR commandLine, HRESULT* result)
{
    *result = S_OK;
    // The switches follow the program's own name.
    const std::vector<std::u16string> arguments =
        platform::SplitCommandLine(commandLine != nullptr ? commandLine : u"");
    std::u16string rest;
    // Joins the arguments with single blanks and leaves out the program name: three arguments p, a
    // and b give "a b".
    for (size_t i = 1; i < arguments.size(); ++i) rest += (i > 1 ? u" " : u"") + arguments[i];
    const HalSwitch found = FindHalSwitch(rest);
    switch (found) {
    case HalSwitch::None: return true;
    case HalSwitch::UnregServerPerUser:
    case HalSwitch::RegServerPerUser: m_bPerUser = true; break;
    default: break;
    }
    // Must precede the registration below, which writes under the current user's classes instead
    // of the machine's once this is set.
    if (m_bPerUser) AtlSetPerUserRegistration(true);
    switch (found) {
    case HalSwitch::UnregServer:
    case HalSwitch::UnregServerPerUser:
        *result = UnregisterServer(FALSE, nullptr);
        // The class goes first; if that fails, the AppID and the service stay as they are.
        if (SUCCEEDED(*result)) *result = UnregisterAppId();
        break;
    case HalSwitch::RegServer:
    case HalSwitch::RegServerPerUser:
    // Differs from the plain registration in the flag handed to RegisterAppId, which then writes
    // LocalService and installs the service.
    case HalSwitch::Service:
        *result = RegisterAppId(found == HalSwitch::Service);
        // The class is registered after the AppID has succeeded, so a failed AppID or service
        // leaves no newly registered class behind.
        if (SUCCEEDED(*result)) *result = RegisterServer(FALSE, nullptr);
        break;
    case HalSwitch::None: break;
    }
    return false;
}

// Returns the process's exit code. Registry and dispatcher errors are passed on as plain Win32
// codes, for example 2 when the AppID key does not exist.
HRESULT CPYRHALJ82ServiceModule::Start(int)
{
    HKEY appIds = nullptr;
    LSTATUS status = RegOpenKeyExW(HKEY_CLASSES_ROOT, u"AppID", 0, KEY_READ, &appIds);
    if (status != ERROR_SUCCESS) return static_cast<HRESULT>(status);
    HKEY appId = nullptr;
    status = RegOpenKeyExW(appIds, m_logic.m_strAppId.c_str(), 0, KEY_READ, &appId);
    RegCloseKey(appIds);
    if (status != ERROR_SUCCESS) return static_cast<HRESULT>(status);
    std::u16string localService;
    // The presence of a well-formed LocalService value decides the mode. Its text is not compared,
    // so an empty string also selects the service.
    m_bService = ReadStrictString(appId, u"LocalService", localService);
    RegCloseKey(appId);

    if (m_bService) {
        // The empty entry ends the table. The dispatcher call blocks this thread until the service
        // has stopped, while ServiceMain runs on a thread of its own.
        const SERVICE_TABLE_ENTRYW table[] = {{m_szServiceName, &ServiceMainEntry}, {nullptr, nullptr}};
        if (!StartServiceCtrlDispatcherW(table)) return static_cast<HRESULT>(GetLastError());
        // ServiceMain stores this before it reports the stopped state.
        return static_cast<HRESULT>(m_dwServiceExitCode);
    }

    // Main has already initialized COM on this thread, so this is normally a nested call that
    // returns S_FALSE; it still needs its own CoUninitialize.
    const HRESULT com = CoInitialize(nullptr);
    if (!ComUsable(com)) return com;
    MSG peeked{};
    // Makes the system create the thread's message queue, so that a WM_QUIT posted by Unlock
    // before the loop starts is not lost.
    PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);
    HRESULT hr = PreMessageLoop(0);
    if (SUCCEEDED(hr)) {
        // S_FALSE means that no class object was registered: the loop is skipped but the closing
        // step still runs.
        if (hr == S_OK) RunMessageLoop();
        hr = PostMessageLoop();
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return hr;
}

void WINAPI CPYRHALJ82ServiceModule::ServiceMainEntry(DWORD argc, LPWSTR* argv) { s_this->ServiceMain(argc, argv); }

void CPYRHALJ82ServiceModule::ServiceMain(DWORD argc, LPWSTR* argv)
{
    CPYRHALServiceModuleT<CPYRHALScanner>* logic = &m_logic;
    FUNC_TRACE_OF(logic, u"CPYRHALScannerServiceModule::ServiceMain");
    if (funcTrace_ != nullptr) {
        funcTrace_->Trace(u"DWORD dwArgc = 0x%08X, LPTSTR* lpszArgv = %s", argc,
                          argc > 0 && argv != nullptr && argv[0] != nullptr ? argv[0] : u"");
    }
    // Comes first because SetServiceStatus can report nothing until the status handle is stored.
    if (!RegisterHandlers()) return;
    SetServiceStatus(SERVICE_START_PENDING);
    m_dwServiceExitCode = 0;
    m_dwThreadID = GetCurrentThreadId();

    const HRESULT com = CoInitialize(nullptr);
    if (!ComUsable(com)) {
        // Not left pending: the service manager learns that it ended.
        m_dwServiceExitCode = static_cast<DWORD>(com);
        SetServiceStatus(SERVICE_STOPPED, static_cast<DWORD>(com));
        return;
    }
    m_bDelayShutdown = false;
    m_logic.CreateDeviceOnlineEvent();
    // Looked up once, so the online mark and the internal object start from the same answer.
    const bool present = m_logic.IsOnLine();
    if (present) m_logic.SetDeviceOnline(true);
    m_logic.StartInternalObject(present);

    MSG peeked{};
    // Creates this thread's queue before other threads can post to it.
    PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE);
    HRESULT hr = PreMessageLoop(0);
    if (SUCCEEDED(hr)) {
        if (hr == S_OK) RunMessageLoop();
        hr = PostMessageLoop();
    }
    m_dwServiceExitCode = static_cast<DWORD>(hr);

    // Ends the device notification before the internal object goes, since HandlerEx hands those
    // events to the same logic.
    if (m_logic.m_hDeviceNotify != nullptr) {
        UnregisterDeviceNotification(m_logic.m_hDeviceNotify);
        m_logic.m_hDeviceNotify = nullptr;
    }
    // The internal object holds COM pointers: it goes while COM is still up.
    if (!m_logic.DestroyInternalObject()) LogEvent(u"The button poll thread did not end; the service stops without it");
    if (SUCCEEDED(com)) CoUninitialize();
    m_logic.CloseDeviceOnlineEvent();
    // Must stay the last step: once the stopped state is reported the dispatcher can return in
    // Main's thread and the process can end.
    SetServiceStatus(SERVICE_STOPPED, static_cast<DWORD>(hr));
}

// Returns S_OK to run the loop, S_FALSE when there is nothing to serve, or a failure that makes
// both callers skip the loop and PostMessageLoop.
HRESULT CPYRHALJ82ServiceModule::PreMessageLoop(int)
{
    if (m_bService) {
        // COM accepts its process-wide security settings once, and they must be in place before it
        // marshals an interface, hence ahead of the class objects.
        const HRESULT security = InitializeSecurity();
        if (FAILED(security)) return security;
    }
    // Registered suspended, so no client can activate the class until ResumeClassObjects at the
    // end, after the service has reported itself running.
    const HRESULT hr =
        RegisterClassObject(m_logic.m_clsidInstance, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) {
        m_bDelayShutdown = false;
        return S_FALSE;
    }
    // A plain process with delayed shutdown relies on the monitor to end it; without one the class
    // objects are withdrawn again.
    if (!m_bService && m_bDelayShutdown && !StartMonitor()) {
        RevokeClassObjects();
        return E_FAIL;
    }
    // The state is checked because a stop may arrive during the start, and its STOP_PENDING must
    // not be overwritten with RUNNING.
    if (m_bService && CurrentState() == SERVICE_START_PENDING) {
        LogEvent(u"Service started/resumed");
        SetServiceStatus(SERVICE_RUNNING);
    }
    return ResumeClassObjects();
}

HRESULT CPYRHALJ82ServiceModule::PostMessageLoop() { return Base::PostMessageLoop(); }

HRESULT CPYRHALJ82ServiceModule::InitializeSecurity()
{
    CPYRHALServiceModuleT<CPYRHALScanner>* logic = &m_logic;
    FUNC_TRACE_OF(logic, u"CPYRHALServiceModuleT::InitializeSecurity");
    (void)funcTrace_;
    // Owned by the user and primary group of the token the service runs
    // under; no DACL: every caller is admitted (the imaging programs of
    // every account on the machine are its clients).
    HANDLE token = OpenCallerToken();
    if (token == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    HRESULT hr = S_OK;
    // The descriptor stores pointers to these two buffers, not copies, so both must live until
    // CoInitializeSecurity has returned.
    std::vector<BYTE> user = TokenSid(token, TokenUser, hr);
    std::vector<BYTE> group;
    if (SUCCEEDED(hr)) group = TokenSid(token, TokenPrimaryGroup, hr);
    CloseHandle(token);
    if (FAILED(hr)) return hr;
    SECURITY_DESCRIPTOR descriptor{};
    if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorOwner(&descriptor, user.data(), FALSE) ||
        !SetSecurityDescriptorGroup(&descriptor, group.data(), FALSE)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    return CoInitializeSecurity(&descriptor, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                nullptr, EOAC_NONE, nullptr);
}

LONG CPYRHALJ82ServiceModule::Lock()
{
    CoAddRefServerProcess();
    return IncrementLockCount();
}

// The last release ends a plain process but not a service, which runs until the service manager
// stops it.
LONG CPYRHALJ82ServiceModule::Unlock()
{
    const LONG left = DecrementLockCount();
    // Leaves the reference taken in Lock in place, so COM does not suspend the service's class
    // objects when its clients are gone.
    if (m_bService) return left;
    if (CoReleaseServerProcess() == 0) {
        // With delayed shutdown the monitor is woken and decides; otherwise the main thread's loop
        // is told to quit at once.
        if (m_bDelayShutdown && m_hEventShutdown != nullptr) {
            m_bActivity = true;
            SetEvent(m_hEventShutdown);
        } else {
            PostThreadMessageW(m_dwMainThreadID, WM_QUIT, 0, 0);
        }
    }
    return left;
}

bool CPYRHALJ82ServiceModule::RegisterHandlers()
{
    CPYRHALServiceModuleT<CPYRHALScanner>* logic = &m_logic;
    FUNC_TRACE_OF(logic, u"CPYRHALServiceModuleT::RegisterHandlers");
    (void)funcTrace_;
    // Null tells the end of ServiceMain that there is no notification to take back.
    m_logic.m_hDeviceNotify = nullptr;
    m_dwControlsAccepted = kAcceptedControls;

    using RegisterFunction = SERVICE_STATUS_HANDLE (*)(LPCWSTR, LPHANDLER_FUNCTION_EX, LPVOID);
    HMODULE library = LoadLibraryW(u"ADVAPI32.DLL");
    auto registerEx = library != nullptr
                          ? reinterpret_cast<RegisterFunction>(GetProcAddress(library, "RegisterServiceCtrlHandlerExW"))
                          : nullptr;
    // No context is passed, as HandlerEx finds the module through s_this.
    SERVICE_STATUS_HANDLE handle = registerEx != nullptr ? registerEx(m_szServiceName, &HandlerEx, nullptr) : nullptr;
    if (handle == nullptr) {
        LogEvent(u"HandlerEx is not installed");
        return false;
    }
    SetServiceStatusHandle(handle);
    if (!SetConsoleCtrlHandler(&ConsoleHandlerRoutine, TRUE)) {
        LogEvent(u"ConsoleCtrlHandler is not installed");
        return false;
    }
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kStillImageInterfaceClass;
    // The service-handle flag delivers the events to HandlerEx as SERVICE_CONTROL_DEVICEEVENT
    // rather than to a window.
    m_logic.m_hDeviceNotify = RegisterDeviceNotificationW(handle, &filter, DEVICE_NOTIFY_SERVICE_HANDLE);
    if (m_logic.m_hDeviceNotify == nullptr) {
        LogEvent(u"DeviceNotificationHandler is not installed");
        return false;
    }
    return true;
}

BOOL WINAPI CPYRHALJ82ServiceModule::ConsoleHandlerRoutine(DWORD dwCtrlType)
{
    s_this->LogEvent(u"ConsoleHandlerRoutine dwCtrlType:%08X", dwCtrlType);
    if (dwCtrlType == CTRL_LOGOFF_EVENT) {
        s_this->LogEvent(u"CTRL_LOGOFF_EVENT");
        // TRUE keeps the default handler, which would end the process, from running when a user
        // logs off. Other events return FALSE and go on to the next handler.
        return TRUE;
    }
    return FALSE;
}

// Runs on the dispatcher's thread, not on the one with the message loop, so a stop is passed over
// by a message and an event.
DWORD WINAPI CPYRHALJ82ServiceModule::HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context)
{
    DWORD rc = NO_ERROR;
    CPYRHALServiceModuleT<CPYRHALScanner>* logic = &s_this->m_logic;
    FUNC_TRACE_OF(logic, u"CPYRHALServiceModuleT::HandlerEx");
    if (funcTrace_ != nullptr) {
        funcTrace_->Trace(
            u"DWORD dwOpcode = 0x%08X,  DWORD dwEventType = 0x%08X, LPVOID lpEventData = 0x%08X, LPVOID "
            u"lpContext = 0x%08X",
            control, eventType, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(eventData)),
            static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(context)));
    }
    switch (control) {
    case SERVICE_CONTROL_STOP:
        logic->NotifyAllLLDs(0);
        s_this->SetServiceStatus(SERVICE_STOP_PENDING);
        // The id is zero while no loop runs. The event set next then stays signalled, and the
        // first wait of a later loop ends on it.
        if (const DWORD loop = logic->m_dwMessageLoopThreadId) PostThreadMessageW(loop, WM_QUIT, 0, 0);
        SetEvent(logic->m_hStopEvent);
        break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: break;
    case SERVICE_CONTROL_INTERROGATE: s_this->OnInterrogate(); break;
    case SERVICE_CONTROL_SHUTDOWN: SetEvent(logic->m_hStopEvent); break;
    case SERVICE_CONTROL_PARAMCHANGE:
    case SERVICE_CONTROL_NETBINDADD:
    case SERVICE_CONTROL_NETBINDREMOVE:
    case SERVICE_CONTROL_NETBINDENABLE:
    case SERVICE_CONTROL_NETBINDDISABLE: rc = ERROR_CALL_NOT_IMPLEMENTED; break;
    case SERVICE_CONTROL_DEVICEEVENT: logic->OnDeviceControl(eventType, eventData); break;
    case SERVICE_CONTROL_POWEREVENT: logic->OnPowerEvent(eventType); break;
    case SERVICE_CONTROL_SESSIONCHANGE:
        // A null name means that there is nothing to log for this session event.
        if (const char16_t* name = logic->OnSessionChange(eventType)) s_this->LogEvent(u"%s", name);
        break;
    default:
        s_this->LogEvent(u"Bad service request");
        rc = ERROR_CALL_NOT_IMPLEMENTED;
        break;
    }
    if (funcTrace_ != nullptr) funcTrace_->Trace(u"rc = 0x%08X", rc);
    FUNC_TRACE_END();
    return rc;
}
