/*
 * Stops a Windows service and turns service states and start types into text for the log.
 * StopService checks the registry for the service, opens it through the service manager, logs its
 * start type, sends the stop request and then polls the state about once a second. A service still
 * not at rest after 15 seconds has its process terminated. The result rests on the last state that
 * was read, not on the answer to the stop request.
 */
#include "support/utilities/service_utils.h"

#include <vector>

#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "support/utilities/coinstaller_log.h"
#include "support/utilities/format_utils.h"
#include "support/utilities/message_pump.h"
#include "support/utilities/process_utils.h"

namespace {

constexpr DWORD kStopTimeoutMs = 15000;
constexpr DWORD kPollMs = 1000;

// The range runs from 2 to 6 and so takes in SERVICE_RUNNING (4): a service that has not yet
// reacted to the stop request is waited for as well. Stopped (1) and paused (7) lie outside and
// end the polling.
bool IsPending(DWORD state) { return state >= SERVICE_START_PENDING && state <= SERVICE_PAUSE_PENDING; }

}  // namespace

bool IsServiceInstalled(const std::u16string& name)
{
    const std::u16string path = u"SYSTEM\\CurrentControlSet\\services\\" + name;
    HKEY key = nullptr;
    // Looks for the service's registry key, so no service manager handle is needed; the key is
    // opened only to see that it exists.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS) {
        RegCloseKey(key);
        return true;
    }
    CoInstallerLog(u"The service %s is not installed", name.c_str());
    return false;
}

bool StopService(const std::u16string& name)
{
    CoInstallerLog(u"Attempt to stop service %s", name.c_str());
    if (!IsServiceInstalled(name)) return false;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        CoInstallerLog(u"Failed to open service manager with error %08X", GetLastError());
        return false;
    }
    SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_ALL_ACCESS);
    if (service == nullptr) {
        CoInstallerLog(u"Failed to open Service %s with error %08X", name.c_str(), GetLastError());
        CloseServiceHandle(manager);
        return false;
    }

    DWORD needed = 0;
    // Called without a buffer just to learn the size. That size covers the strings stored behind
    // the structure, so the buffer must be larger than the structure alone.
    QueryServiceConfigW(service, nullptr, 0, &needed);
    if (needed >= sizeof(QUERY_SERVICE_CONFIGW)) {
        std::vector<BYTE> buffer(needed);
        auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.data());
        if (QueryServiceConfigW(service, config, needed, &needed)) {
            CoInstallerLog(u"StopService QueryServiceConfig %s ServiceType: %s", name.c_str(),
                           ServiceStartTypeName(config->dwStartType).c_str());
        }
    }

    SERVICE_STATUS sent{};
    ControlService(service, SERVICE_CONTROL_STOP, &sent);  // the answer is read from the state below

    // Stays 0 when the first query fails, which makes the result false and is logged as "Undefine
    // 00000000".
    DWORD lastState = 0;
    const DWORD start = GetTickCount();
    SERVICE_STATUS_PROCESS status{};
    while (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status), sizeof status,
                                &needed)) {
        lastState = status.dwCurrentState;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x00000100 gives 0x200, or 512 ms.
        const DWORD elapsed = GetTickCount() - start;
        CoInstallerLog(u"StopService-QueryServiceStatusEx: %s state: %s (dwCurrent-dwStart):%i dwTimeOut:%i",
                       name.c_str(), ServiceStateName(lastState).c_str(), elapsed, kStopTimeoutMs);
        // The state before the time: a service that has just stopped is
        // never killed (its process id may already name another process).
        if (!IsPending(lastState)) break;
        if (elapsed >= kStopTimeoutMs) {
            CoInstallerLog(u"StopService %s  TimeOut", name.c_str());
            // The process id comes from the same query as the state just tested. The state is not
            // read again after this, so the result is false on this path.
            KillTheProcess(status.dwProcessId);
            break;
        }
        // Nothing sets this event, so the wait serves as a pause of about a second in which the
        // thread's window messages are still dispatched.
        HANDLE pause = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        WaitWithMessagePump(pause, kPollMs);
        CloseHandle(pause);
    }
    CoInstallerLog(u"StopService-QueryServiceStatusEx: %s state: %s", name.c_str(),
                   ServiceStateName(lastState).c_str());
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return lastState == SERVICE_STOPPED;
}

std::u16string ServiceStateName(DWORD state)
{
    static const WCHAR* const kNames[] = {
        u"Undefine %08X",
        u"SERVICE_STOPPED %08X",
        u"SERVICE_START_PENDING %08X",
        u"SERVICE_STOP_PENDING %08X",
        u"SERVICE_RUNNING %08X",
        u"SERVICE_CONTINUE_PENDING %08X",
        u"SERVICE_PAUSE_PENDING %08X",
        u"SERVICE_PAUSED %08X",
    };
    // The state is both the index and the value printed, so the table must follow the numeric
    // order of the states: 4 gives "SERVICE_RUNNING 00000004". Values from 8 up get the undefined
    // text.
    return FormatString(state < 8 ? kNames[state] : u"Undefine %08X", state);
}

std::u16string ServiceStartTypeName(DWORD startType)
{
    static const WCHAR* const kNames[] = {
        u"SERVICE_BOOT_START %08X",   u"SERVICE_SYSTEM_START %08X", u"SERVICE_AUTO_START %08X",
        u"SERVICE_DEMAND_START %08X", u"SERVICE_DISABLED %08X",
    };
    // Start types count from 0, so here the first entry is a real type: 2 gives
    // "SERVICE_AUTO_START 00000002", and 5 or more the undefined text.
    return FormatString(startType < 5 ? kNames[startType] : u"Undefine %08X", startType);
}
