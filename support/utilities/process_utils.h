#pragma once

// Privileges and killing a process, with every failure logged to the
// installer log.
#include "platform/services/tokens.h"
#include "platform/windows.h"

// Enables (attribute 2) or disables one privilege of the token. False when
// the adjustment fails or the token does not hold the privilege.
bool SetThePrivilege(HANDLE token, bool enable, LUID privilege);
// Terminates the process with exit code 0xFFFFFFFF, with the debug
// privilege enabled for the attempt when it can be had (the thread's token,
// or an impersonation of the process's own that is ended afterwards).
void KillTheProcess(DWORD processId);
