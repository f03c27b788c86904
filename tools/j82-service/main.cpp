// j82-service: the service manager of the system root (J82_SYSROOT).
//
//   j82-service install NAME PROGRAM [ARGUMENTS...]   own process, demand start
//   j82-service start NAME | stop NAME | delete NAME
//   j82-service query NAME                             "NAME STATE PID"
//   j82-service control NAME CODE                      1 stop ... 255
//   j82-service device arrival|queryremovefailed|removecomplete PATH
//   j82-service power NAME suspend|resume|resumecritical|TYPE
//   j82-service session NAME TYPE [SESSION]            1-8 (7 lock, 8 unlock)
//
// Exit code 0 when the manager (or the service's handler) said yes, 1 when
// it refused or a registered service did not answer (the Windows error is
// printed), 2 for a command line it does not take.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/wide_string.h"
#include "platform/devices/device_notifications.h"
#include "platform/devices/device_tree.h"
#include "platform/services/services.h"

namespace {

int Usage()
{
    std::fputs(
        "usage: j82-service install NAME PROGRAM [ARGUMENTS...] | start NAME | stop NAME | delete NAME |\n"
        "       query NAME | control NAME CODE | device arrival|queryremovefailed|removecomplete PATH |\n"
        "       power NAME suspend|resume|resumecritical|TYPE | session NAME TYPE [SESSION]\n",
        stderr);
    return 2;
}

// Prints the thread's last error, so it has to run straight after the failed call; a later call,
// such as closing a handle, may replace the value.
int Refused(const char* what)
{
    std::fprintf(stderr, "j82-service: %s failed with error %lu\n", what, static_cast<unsigned long>(GetLastError()));
    return 1;
}

// Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal, so "0x10" is 16 and "010" is
// 8. Empty text needs its own test because strtoul stops at its end like after a full number. The
// value is written only on success, so a caller's default survives a refusal.
bool Number(const std::string& text, DWORD& value)
{
    char* end = nullptr;
    const unsigned long parsed = std::strtoul(text.c_str(), &end, 0);
    if (text.empty() || *end != 0 || parsed > 0xFFFFFFFFul) return false;
    value = static_cast<DWORD>(parsed);
    return true;
}

// The index is the Windows state number, 1 to 7: 4, SERVICE_RUNNING, gives "running". Slot 0 and
// numbers beyond the table both read "unknown".
const char* StateName(DWORD state)
{
    static const char* const kNames[] = {"unknown", "stopped",          "start-pending", "stop-pending",
                                         "running", "continue-pending", "pause-pending", "paused"};
    return state < 8 ? kNames[state] : "unknown";
}

// Runs one command against an open service.
template <class F>
int WithService(const std::string& name, DWORD access, F&& run)
{
    // The callback gets the open service handle and answers the exit code. Both handles are closed
    // here on every path, so the callback must neither close nor keep the handle it is given.
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return Refused("OpenSCManager");
    SC_HANDLE service = OpenServiceW(manager, platform::Widen(name).c_str(), access);
    if (service == nullptr) {
        // The message is printed before the manager handle is closed, while the last error still
        // belongs to OpenServiceW.
        const int code = Refused("OpenService");
        CloseServiceHandle(manager);
        return code;
    }
    const int code = run(service);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return code;
}

// Tells two failures apart: a control that was not delivered prints the Windows error, while a
// delivered one prints the handler's own answer. Only an answer of 0 gives exit code 0.
int Answered(bool sent, DWORD answer)
{
    if (!sent) return Refused("the control");
    std::printf("handler answered %lu\n", static_cast<unsigned long>(answer));
    return answer == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    // Each command needs a second word, so the two references below always have an element to
    // refer to.
    if (args.size() < 2) return Usage();
    const std::string& command = args[0];
    const std::string& name = args[1];
    if (command == "install" && args.size() >= 3) {
        // Only the program path is quoted, to keep a path with spaces in one piece; the arguments
        // are joined as given. The words "/opt/my app/svc" and -v become "/opt/my app/svc" -v,
        // with the quotes in the stored line. An argument that contains spaces has to bring its
        // own quotes.
        std::u16string line = u"\"" + platform::Widen(args[2]) + u"\"";
        for (size_t i = 3; i < args.size(); ++i) line += u" " + platform::Widen(args[i]);
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager == nullptr) return Refused("OpenSCManager");
        const std::u16string wideName = platform::Widen(name);
        // The name serves as both the service name and the display name.
        SC_HANDLE service = CreateServiceW(manager, wideName.c_str(), wideName.c_str(), SERVICE_ALL_ACCESS,
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                           line.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        // The exit code is settled before the handles are closed, so that a refusal prints the
        // error of CreateServiceW.
        const int code = service != nullptr ? 0 : Refused("CreateService");
        if (service != nullptr) CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return code;
    }
    // The word count must match exactly. A known command with too few or too many words matches
    // none of the branches and ends at the usage text.
    if (command == "start" && args.size() == 2) {
        return WithService(name, SERVICE_START,
                           [](SC_HANDLE s) { return StartServiceW(s, 0, nullptr) ? 0 : Refused("StartService"); });
    }
    if (command == "delete" && args.size() == 2) {
        return WithService(name, DELETE, [](SC_HANDLE s) { return DeleteService(s) ? 0 : Refused("DeleteService"); });
    }
    if (command == "query" && args.size() == 2) {
        return WithService(name, SERVICE_QUERY_STATUS, [&name](SC_HANDLE s) {
            SERVICE_STATUS_PROCESS status{};
            DWORD needed = 0;
            if (!QueryServiceStatusEx(s, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                                      &needed)) {
                return Refused("QueryServiceStatusEx");
            }
            std::printf("%s %s %lu\n", name.c_str(), StateName(status.dwCurrentState),
                        static_cast<unsigned long>(status.dwProcessId));
            return 0;
        });
    }
    DWORD code = 0;
    // Number fills the code as part of the condition, so a control code that is not a number falls
    // through to the usage text. For stop the code is set in the body, which makes "stop NAME" the
    // same as "control NAME 1".
    if ((command == "stop" && args.size() == 2) ||
        (command == "control" && args.size() == 3 && Number(args[2], code))) {
        if (command == "stop") code = SERVICE_CONTROL_STOP;
        return WithService(name, SERVICE_ALL_ACCESS, [code](SC_HANDLE s) {
            SERVICE_STATUS status{};
            if (!ControlService(s, code, &status)) return Refused("ControlService");
            // This is the state reported along with the control, and nothing waits for a later
            // one; a service that takes its time may show as stop-pending.
            std::printf("%s\n", StateName(status.dwCurrentState));
            return 0;
        });
    }
    if (command == "device" && args.size() == 3) {
        // For this command the second word is the event, not a service. None of the three event
        // codes is 0, so 0 is left to mean an unknown word.
        DWORD type = 0;
        if (name == "arrival") type = DBT_DEVICEARRIVAL;
        if (name == "queryremovefailed") type = DBT_DEVICEQUERYREMOVEFAILED;
        if (name == "removecomplete") type = DBT_DEVICEREMOVECOMPLETE;
        if (type == 0) return Usage();
        std::vector<platform::devices::UnansweredService> silent;
        const size_t reached = platform::devices::BroadcastDeviceInterfaceEvent(
            type, platform::devices::kStillImageClass, platform::Widen(args[2]), &silent);
        std::printf("%zu service(s) answered\n", reached);
        for (const platform::devices::UnansweredService& service : silent) {
            std::fprintf(stderr, "j82-service: the service %s did not answer (error %lu)\n",
                         platform::Narrow(service.name).c_str(), static_cast<unsigned long>(service.error));
        }
        // One silent service is enough for exit code 1, even when others answered. If no service
        // was reached and none stayed silent, the result is 0.
        return silent.empty() ? 0 : 1;
    }
    DWORD answer = 0;
    // The three words are shorthands; another event type can be given as a number, and text that
    // is neither ends in the usage text before anything is sent.
    if (command == "power" && args.size() == 3) {
        DWORD type = 0;
        if (args[2] == "suspend") type = PBT_APMSUSPEND;
        else if (args[2] == "resume") type = PBT_APMRESUMEAUTOMATIC;
        else if (args[2] == "resumecritical") type = PBT_APMRESUMECRITICAL;
        else if (!Number(args[2], type)) return Usage();
        return Answered(platform::SendServicePowerEvent(platform::Widen(name), type, answer), answer);
    }
    // The session used when the fourth word is left out. In the condition below Number overwrites
    // it only if that word is there and valid.
    DWORD session = 1;
    if (command == "session" && (args.size() == 3 || args.size() == 4) && Number(args[2], code) &&
        (args.size() == 3 || Number(args[3], session))) {
        return Answered(platform::SendServiceSessionChange(platform::Widen(name), code, session, answer), answer);
    }
    return Usage();
}
