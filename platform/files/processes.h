#pragma once

// Processes the stand-in starts. CreateProcessW splits the command line as
// CommandLineToArgvW does, starts the program with the stand-in's Windows
// environment (environment.h) and working folder, and hands back waitable
// handles. OpenProcess reaches this process, its children and the other
// processes of the system root (those started with this root); the rest of
// the host's processes are out of reach.
#include "platform/base/export.h"
#include "platform/base/security_attributes.h"
#include "platform/base/win_types.h"

struct STARTUPINFOW {
    DWORD cb;
    LPWSTR lpReserved;
    LPWSTR lpDesktop;
    LPWSTR lpTitle;
    DWORD dwX;
    DWORD dwY;
    DWORD dwXSize;
    DWORD dwYSize;
    DWORD dwXCountChars;
    DWORD dwYCountChars;
    DWORD dwFillAttribute;
    DWORD dwFlags;
    WORD wShowWindow;
    WORD cbReserved2;
    LPBYTE lpReserved2;
    HANDLE hStdInput;
    HANDLE hStdOutput;
    HANDLE hStdError;
};
using LPSTARTUPINFOW = STARTUPINFOW*;

struct PROCESS_INFORMATION {
    HANDLE hProcess;
    HANDLE hThread;
    DWORD dwProcessId;
    DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD NORMAL_PRIORITY_CLASS = 0x00000020;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001FFFFF;

extern "C" {
// The program is applicationName (a path, not searched) or the first
// argument of commandLine, searched in the application folder, the current
// folder and Path; "X.exe" also finds the file "X". The environment is the
// stand-in's, or the given block (UTF-16 with CREATE_UNICODE_ENVIRONMENT,
// else UTF-8). Handles are never inherited; the other flags and the
// start-up information are accepted and not applied.
J82_PLATFORM_API BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine,
                                     LPSECURITY_ATTRIBUTES processAttributes, LPSECURITY_ATTRIBUTES threadAttributes,
                                     BOOL inheritHandles, DWORD creationFlags, LPVOID environment,
                                     LPCWSTR currentDirectory, LPSTARTUPINFOW startupInfo,
                                     LPPROCESS_INFORMATION processInformation);
// STILL_ACTIVE (259) while the process runs. Host exit statuses hold 8
// bits; a process ended by a signal other than TerminateProcess reads 128
// plus the signal number.
J82_PLATFORM_API BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
J82_PLATFORM_API DWORD GetProcessId(HANDLE process);
// This process, a process it started (handles with every right) or another
// process of the system root (the rights asked for: SYNCHRONIZE to wait,
// PROCESS_TERMINATE to end it; it reads exit code 0 once ended, as its exit
// status is not known here). A process that does not exist or lies outside
// the root fails with ERROR_INVALID_PARAMETER.
J82_PLATFORM_API HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// Ends a process opened with PROCESS_TERMINATE; its exit code becomes
// exitCode.
J82_PLATFORM_API BOOL TerminateProcess(HANDLE process, UINT exitCode);
}
