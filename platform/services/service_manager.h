#pragma once

// A minimal service control manager. Services are the keys under
// HKLM\SYSTEM\CurrentControlSet\Services (Type, Start, ErrorControl,
// ImagePath, ...); their running state lives in the system root
// (services.db), written by the service's own process (SetServiceStatus).
// A service whose reporting process is gone reads as stopped.
//
// StartServiceW runs the service's ImagePath; the program hands its main
// thread to StartServiceCtrlDispatcherW, which runs ServiceMain on a thread
// of its own and delivers every control to the registered handler on the
// dispatcher's thread, one at a time, answering the sender with the
// handler's result.
#include <string>
#include <vector>

#include "platform/base/access_rights.h"
#include "platform/base/export.h"
#include "platform/base/win_types.h"

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;
struct SERVICE_STATUS_HANDLE__;
using SERVICE_STATUS_HANDLE = SERVICE_STATUS_HANDLE__*;

using LPSERVICE_MAIN_FUNCTIONW = void (*)(DWORD argumentCount, LPWSTR* arguments);
using LPHANDLER_FUNCTION = void (*)(DWORD control);
using LPHANDLER_FUNCTION_EX = DWORD (*)(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

struct SERVICE_TABLE_ENTRYW {
    LPWSTR lpServiceName;
    LPSERVICE_MAIN_FUNCTIONW lpServiceProc;
};
using LPSERVICE_TABLE_ENTRYW = SERVICE_TABLE_ENTRYW*;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;
static_assert(sizeof(SERVICE_STATUS) == 28);

struct SERVICE_STATUS_PROCESS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
    DWORD dwProcessId;
    DWORD dwServiceFlags;
};
using LPSERVICE_STATUS_PROCESS = SERVICE_STATUS_PROCESS*;
static_assert(sizeof(SERVICE_STATUS_PROCESS) == 36);

struct QUERY_SERVICE_CONFIGW {
    DWORD dwServiceType;
    DWORD dwStartType;
    DWORD dwErrorControl;
    LPWSTR lpBinaryPathName;
    LPWSTR lpLoadOrderGroup;
    DWORD dwTagId;
    LPWSTR lpDependencies;
    LPWSTR lpServiceStartName;
    LPWSTR lpDisplayName;
};
using LPQUERY_SERVICE_CONFIGW = QUERY_SERVICE_CONFIGW*;

enum SC_STATUS_TYPE { SC_STATUS_PROCESS_INFO = 0 };

constexpr DWORD SERVICE_KERNEL_DRIVER = 0x00000001;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x00000002;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x00000010;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x00000020;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x00000100;

constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;

constexpr DWORD SERVICE_ERROR_IGNORE = 0;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;

constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

constexpr DWORD SERVICE_ACCEPT_STOP = 0x00000001;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x00000002;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x00000004;
constexpr DWORD SERVICE_ACCEPT_PARAMCHANGE = 0x00000008;
constexpr DWORD SERVICE_ACCEPT_NETBINDCHANGE = 0x00000010;
constexpr DWORD SERVICE_ACCEPT_HARDWAREPROFILECHANGE = 0x00000020;
constexpr DWORD SERVICE_ACCEPT_POWEREVENT = 0x00000040;
constexpr DWORD SERVICE_ACCEPT_SESSIONCHANGE = 0x00000080;

constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
constexpr DWORD SERVICE_CONTROL_SHUTDOWN = 5;
constexpr DWORD SERVICE_CONTROL_PARAMCHANGE = 6;
constexpr DWORD SERVICE_CONTROL_NETBINDADD = 7;
constexpr DWORD SERVICE_CONTROL_NETBINDREMOVE = 8;
constexpr DWORD SERVICE_CONTROL_NETBINDENABLE = 9;
constexpr DWORD SERVICE_CONTROL_NETBINDDISABLE = 10;
constexpr DWORD SERVICE_CONTROL_DEVICEEVENT = 11;
constexpr DWORD SERVICE_CONTROL_HARDWAREPROFILECHANGE = 12;
constexpr DWORD SERVICE_CONTROL_POWEREVENT = 13;
constexpr DWORD SERVICE_CONTROL_SESSIONCHANGE = 14;

// Power event types handed with SERVICE_CONTROL_POWEREVENT.
constexpr DWORD PBT_APMSUSPEND = 0x0004;
constexpr DWORD PBT_APMRESUMECRITICAL = 0x0006;
constexpr DWORD PBT_APMRESUMEAUTOMATIC = 0x0012;

// Errors of the service manager and the service side.
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
constexpr DWORD ERROR_FAILED_SERVICE_CONTROLLER_CONNECT = 1063;
constexpr DWORD ERROR_SERVICE_NOT_IN_EXE = 1083;
constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr DWORD ERROR_SERVICE_EXISTS = 1073;

constexpr DWORD SERVICE_NO_CHANGE = 0xFFFFFFFF;

constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0x000F003F;

constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr DWORD SERVICE_ALL_ACCESS = 0x000F01FF;

extern "C" {
// The local manager only (machine null or empty, database null or
// "ServicesActive").
J82_PLATFORM_API SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess);
// ERROR_SERVICE_DOES_NOT_EXIST when the services key has no such subkey.
J82_PLATFORM_API SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess);
// ERROR_INSUFFICIENT_BUFFER with the size needed when the buffer is short.
J82_PLATFORM_API BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize,
                                          LPDWORD bytesNeeded);
J82_PLATFORM_API BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, LPBYTE buffer, DWORD bufferSize,
                                           LPDWORD bytesNeeded);
J82_PLATFORM_API BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
// Stop, pause, continue, interrogate, parameter and binding changes
// (6 to 10) and the user-defined controls 128 to 255; the other system
// controls fail with ERROR_INVALID_PARAMETER. A control the service does not
// accept fails with ERROR_INVALID_SERVICE_CONTROL, one sent while it starts
// or stops with ERROR_SERVICE_CANNOT_ACCEPT_CTRL. The handler runs before
// the call returns: status is the state reported after it, and a handler
// that answers an error makes the call fail with that error. A service
// without a dispatcher (ReportServiceStatus below) takes a stop with
// TakeServiceControl and answers an interrogation with its reported state.
J82_PLATFORM_API BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
J82_PLATFORM_API BOOL CloseServiceHandle(SC_HANDLE handle);
// Starts the service's program (its ImagePath, environment variables
// expanded) and returns once it runs its dispatcher; ServiceMain receives
// the service's name and then the arguments. ERROR_SERVICE_ALREADY_RUNNING
// when it is not stopped, ERROR_SERVICE_DISABLED when its start type is
// disabled, ERROR_SERVICE_REQUEST_TIMEOUT when the program ended or did not
// reach its dispatcher within 30 s.
J82_PLATFORM_API BOOL StartServiceW(SC_HANDLE service, DWORD argumentCount, LPCWSTR* arguments);
// Writes the service's key (Type, Start, ErrorControl, ImagePath as
// REG_EXPAND_SZ, DisplayName, DependOnService as REG_MULTI_SZ, ObjectName:
// the account, LocalSystem when null). A password is never kept: the
// stand-in runs every service as the host user. ERROR_SERVICE_EXISTS, or
// ERROR_SERVICE_MARKED_FOR_DELETE while a deleted service of the name still
// runs; the manager needs SC_MANAGER_CREATE_SERVICE.
J82_PLATFORM_API SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName,
                                          DWORD desiredAccess, DWORD serviceType, DWORD startType, DWORD errorControl,
                                          LPCWSTR binaryPathName, LPCWSTR loadOrderGroup, LPDWORD tagId,
                                          LPCWSTR dependencies, LPCWSTR serviceStartName, LPCWSTR password);
// Needs DELETE access. A stopped service goes at once; a running one is
// marked for delete: it can still be opened, controlled and stopped, while
// creating, starting or deleting it again fails with
// ERROR_SERVICE_MARKED_FOR_DELETE; once it has stopped it is gone.
J82_PLATFORM_API BOOL DeleteService(SC_HANDLE service);

// The service's side. The dispatcher serves the first entry of the table
// (a process holds one service) and returns once the service reported
// SERVICE_STOPPED, or once ServiceMain returned without registering a
// handler (the service then reads stopped). A process the service manager
// did not start for a service gets ERROR_FAILED_SERVICE_CONTROLLER_CONNECT.
J82_PLATFORM_API BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* serviceTable);
// In the dispatched process only (else ERROR_SERVICE_NOT_IN_EXE); the name
// is not checked, as for a service of its own process.
J82_PLATFORM_API SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR serviceName, LPHANDLER_FUNCTION_EX handler,
                                                                     LPVOID context);
J82_PLATFORM_API SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR serviceName, LPHANDLER_FUNCTION handler);
// ERROR_INVALID_HANDLE for another handle, ERROR_INVALID_DATA for a state
// outside 1 to 7.
J82_PLATFORM_API BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, LPSERVICE_STATUS status);
}

namespace platform {

// The controls that only the system sends, for tests and tools: each is
// delivered to the running service's handler when the service accepts it
// (shutdown: SERVICE_ACCEPT_SHUTDOWN, power: SERVICE_ACCEPT_POWEREVENT,
// session: SERVICE_ACCEPT_SESSIONCHANGE). True with the handler's answer;
// false with the last error ERROR_SERVICE_DOES_NOT_EXIST,
// ERROR_SERVICE_NOT_ACTIVE, ERROR_SERVICE_CANNOT_ACCEPT_CTRL,
// ERROR_INVALID_SERVICE_CONTROL (not accepted) or
// ERROR_SERVICE_REQUEST_TIMEOUT (no dispatcher answered).
J82_PLATFORM_API bool SendServiceShutdown(const std::u16string& serviceName, DWORD& handlerAnswer);
// The event data of a power event is null.
J82_PLATFORM_API bool SendServicePowerEvent(const std::u16string& serviceName, DWORD powerEventType,
                                            DWORD& handlerAnswer);
// The event data is a WTSSESSION_NOTIFICATION naming the session.
J82_PLATFORM_API bool SendServiceSessionChange(const std::u16string& serviceName, DWORD sessionEventType,
                                               DWORD sessionId, DWORD& handlerAnswer);

// Any control with its event type and event data, as the system sends it
// (device events: a DEV_BROADCAST_* record; hardware-profile changes: 12).
// Answers as above.
J82_PLATFORM_API bool SendServiceSystemControl(const std::u16string& serviceName, DWORD control, DWORD eventType,
                                               const std::vector<BYTE>& eventData, DWORD& handlerAnswer);

// A service process without a dispatcher (the tests' fake services): the
// process reports its state...
J82_PLATFORM_API bool ReportServiceStatus(const std::u16string& serviceName, const SERVICE_STATUS_PROCESS& status);
// ...and takes the control sent to it last (0 when none is waiting).
J82_PLATFORM_API DWORD TakeServiceControl(const std::u16string& serviceName);

}  // namespace platform
