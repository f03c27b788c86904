// A program the service tests start. What it does is said by its first
// argument; what it sees goes to j82-test-service.log in the system root,
// one line each.
//   service [args]          runs as a service: START_PENDING, RUNNING
//                           (accepting stop, shutdown, power and session
//                           events); stop and shutdown end it
//   not-a-service           calls the dispatcher though nobody started it as
//                           a service; exits 0 when that was refused with
//                           ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
//   quit                    exits at once, never reaching a dispatcher
//   wait                    waits until it is killed
//   watch <pid> <event>     opens the process with SYNCHRONIZE, sets the named
//                           event, waits for the process's end; exits 0 then,
//                           else with the error of the open
//   console <event>         installs a console handler that answers Ctrl-C
//                           and refuses the rest, sets the named event, waits;
//                           the handler sets J82ConsoleEvent<type> per event
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/base/system_root.h"
#include "platform/files/files.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

DWORD g_dispatcherThread = 0;
SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;
int g_context = 0;
std::mutex g_statusLock;  // the state is reported from ServiceMain's thread and the handler's
SERVICE_STATUS g_current{};

void Log(const std::string& line)
{
    const std::string path = platform::SystemRoot() + "/j82-test-service.log";
    if (FILE* f = std::fopen(path.c_str(), "a")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

void Report(DWORD state, DWORD accepted)
{
    std::lock_guard<std::mutex> lock(g_statusLock);
    g_current = SERVICE_STATUS{SERVICE_WIN32_OWN_PROCESS, state, accepted, 0, 0, 0, 0};
    // Written before the manager has the state: a control sent once a test
    // saw it is logged after this line.
    Log("report " + std::to_string(state));
    if (!SetServiceStatus(g_status, &g_current)) Log("report " + std::to_string(state) + " failed");
}

void ReportAgain()
{
    std::lock_guard<std::mutex> lock(g_statusLock);
    SetServiceStatus(g_status, &g_current);
}

DWORD Handler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context)
{
    std::string data = "null";
    if (control == SERVICE_CONTROL_SESSIONCHANGE && eventData != nullptr) {
        const auto* session = static_cast<const WTSSESSION_NOTIFICATION*>(eventData);
        data = "session " + std::to_string(session->cbSize) + " " + std::to_string(session->dwSessionId);
    } else if (eventData != nullptr) {
        data = "some";
    }
    Log("control " + std::to_string(control) + " type " + std::to_string(eventType) + " data " + data +
        (GetCurrentThreadId() == g_dispatcherThread ? " on-dispatcher" : " elsewhere") +
        (context == &g_context ? " context" : " no-context"));
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        Report(SERVICE_STOP_PENDING, 0);
        SetEvent(g_stop);
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE: ReportAgain(); return NO_ERROR;
    case 200: return ERROR_CALL_NOT_IMPLEMENTED;
    default: return NO_ERROR;
    }
}

void WINAPI ServiceMain(DWORD argc, LPWSTR* argv)
{
    std::string args;
    // Joined by append: a literal + temporary string draws a false -Wrestrict
    // from g++ 12 at -O2 and above.
    for (DWORD i = 0; i < argc; ++i) args.append(" ").append(platform::Utf16ToUtf8(argv[i]));
    Log("main" + args + (GetCurrentThreadId() == g_dispatcherThread ? " on-dispatcher" : " elsewhere"));
    g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Looked up as a service finds it in the system library.
    using RegisterHandlerEx = SERVICE_STATUS_HANDLE (*)(LPCWSTR, LPHANDLER_FUNCTION_EX, LPVOID);
    auto registerHandler = reinterpret_cast<RegisterHandlerEx>(
        GetProcAddress(LoadLibraryW(u"ADVAPI32.DLL"), "RegisterServiceCtrlHandlerExW"));
    if (registerHandler == nullptr) {
        Log("no RegisterServiceCtrlHandlerExW");
        return;
    }
    SERVICE_STATUS_HANDLE registered = registerHandler(argv[0], Handler, &g_context);
    {
        std::lock_guard<std::mutex> lock(g_statusLock);
        g_status = registered;
    }
    if (registered == nullptr) {
        Log("no handler");
        return;
    }
    Report(SERVICE_START_PENDING, 0);
    Report(SERVICE_RUNNING,
           SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_POWEREVENT | SERVICE_ACCEPT_SESSIONCHANGE);
    WaitForSingleObject(g_stop, 60000);
    Report(SERVICE_STOPPED, 0);
}

void SetNamedEvent(const std::string& name)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, platform::Widen(name).c_str());
    SetEvent(event);
    // Kept open: the event lives while this process does.
}

// Each event it sees sets "J82ConsoleEvent<type>" (on-main: 1 when it ran on
// the main thread).
BOOL WINAPI ConsoleHandler(DWORD type)
{
    const bool onMain = GetCurrentThreadId() == g_dispatcherThread;
    Log("console " + std::to_string(type) + (onMain ? " on-main" : " own-thread"));
    SetNamedEvent("J82ConsoleEvent" + std::to_string(type) + (onMain ? "-on-main" : ""));
    return type == CTRL_C_EVENT ? TRUE : FALSE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 100;
    const std::string mode = argv[1];
    g_dispatcherThread = GetCurrentThreadId();
    if (mode == "service" || mode == "not-a-service") {
        std::u16string name = u"J82TestService";
        const SERVICE_TABLE_ENTRYW table[] = {{name.data(), ServiceMain}, {nullptr, nullptr}};
        const BOOL ok = StartServiceCtrlDispatcherW(table);
        const DWORD error = ok ? 0 : GetLastError();
        Log("dispatcher " + std::to_string(ok) + " " + std::to_string(error));
        if (mode == "not-a-service") return !ok && error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT ? 0 : 1;
        return ok ? 0 : 2;
    }
    if (mode == "quit") return 0;
    if (mode == "wait") {
        Sleep(INFINITE);
        return 0;
    }
    if (mode == "watch" && argc == 4) {
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
        if (process == nullptr) return static_cast<int>(GetLastError() & 0xFF);
        if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return 3;
        SetNamedEvent(argv[3]);
        const DWORD waited = WaitForSingleObject(process, 60000);
        CloseHandle(process);
        return waited == WAIT_OBJECT_0 ? 0 : 4;
    }
    if (mode == "console" && argc == 3) {
        if (!SetConsoleCtrlHandler(ConsoleHandler, TRUE)) return 5;
        SetNamedEvent(argv[2]);
        Sleep(INFINITE);
        return 0;
    }
    return 101;
}
