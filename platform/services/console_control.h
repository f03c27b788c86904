#pragma once

// Console control handlers. The host's interrupt, quit, hang-up and
// termination signals stand for the console's events: SIGINT is Ctrl-C,
// SIGQUIT Ctrl-Break, SIGHUP the closing of the console and SIGTERM the
// system's shutdown. Each event runs the handlers on a thread of its own,
// the last added first, until one answers TRUE; when none does the process
// ends as the signal would have ended it.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

constexpr DWORD CTRL_C_EVENT = 0;
constexpr DWORD CTRL_BREAK_EVENT = 1;
constexpr DWORD CTRL_CLOSE_EVENT = 2;
constexpr DWORD CTRL_LOGOFF_EVENT = 5;
constexpr DWORD CTRL_SHUTDOWN_EVENT = 6;

using PHANDLER_ROUTINE = BOOL (*)(DWORD controlType);

extern "C" {
// Adds or removes a handler. A null handler with add TRUE makes the process
// ignore Ctrl-C, with add FALSE restores it. Removing a handler that is not
// installed fails with ERROR_INVALID_PARAMETER.
J82_PLATFORM_API BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);
}
