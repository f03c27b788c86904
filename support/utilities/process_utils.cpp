/*
 * Terminates a process by its id, first trying to switch on the debug privilege in the calling
 * thread's token. SetThePrivilege does the switching, both on and off, and KillTheProcess
 * surrounds the attempt with it. Failures on the way to the privilege are logged and do not stop
 * the attempt. The log call keeps the thread's last error, so an error logged by a helper can be
 * logged again by its caller.
 */
#include "support/utilities/process_utils.h"

#include "platform/files/processes.h"
#include "platform/sync/sync.h"
#include "support/utilities/coinstaller_log.h"

namespace {

constexpr DWORD kTokenAccess = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY;

bool LookupDebugPrivilege(LUID& luid)
{
    if (LookupPrivilegeValueW(nullptr, SE_DEBUG_NAME, &luid)) return true;
    CoInstallerLog(u"SetThePrivilege: LookupPrivilegeValue failed because 0x%08X", GetLastError());
    return false;
}

}  // namespace

bool SetThePrivilege(HANDLE token, bool enable, LUID privilege)
{
    TOKEN_PRIVILEGES wanted{};
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Luid = privilege;
    wanted.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    // The call reports success even when the token lacks the privilege; only the last error tells,
    // so it has to be read directly after the call.
    if (!AdjustTokenPrivileges(token, FALSE, &wanted, sizeof wanted, nullptr, nullptr) ||
        GetLastError() == ERROR_NOT_ALL_ASSIGNED) {
        CoInstallerLog(u"SetThePrivilege: AdjustTokenPrivilegeValue failed because 0x%08X", GetLastError());
        return false;
    }
    return true;
}

void KillTheProcess(DWORD processId)
{
    HANDLE token = nullptr;
    bool impersonating = false;
    // A thread has a token of its own only while it impersonates. ERROR_NO_TOKEN is therefore the
    // ordinary case and leads to ImpersonateSelf, which gives the thread a copy of the process's
    // token, so the privilege is changed in that copy. Any other error leaves token null, and the
    // privilege step is skipped.
    if (!OpenThreadToken(GetCurrentThread(), kTokenAccess, FALSE, &token)) {
        token = nullptr;
        const DWORD error = GetLastError();
        if (error != ERROR_NO_TOKEN) {
            CoInstallerLog(u"KillTheProcess Open thread token failed with 0x%08X", error);
        } else if (!ImpersonateSelf(SecurityImpersonation)) {
            CoInstallerLog(u"KillTheProcess Impersonation failed with 0x%08X", GetLastError());
        } else {
            impersonating = true;
            if (!OpenThreadToken(GetCurrentThread(), kTokenAccess, FALSE, &token)) {
                token = nullptr;
                CoInstallerLog(u"KillTheProcess Impersonation succeeded but open thread token still failed 0x%08X",
                               GetLastError());
            }
        }
    }

    bool enabled = false;
    if (token != nullptr) {
        LUID debug{};
        if (LookupDebugPrivilege(debug) && SetThePrivilege(token, true, debug)) {
            enabled = true;
        } else {
            CoInstallerLog(u"KillTheProcess Set debug privilege failed with 0x%08X", GetLastError());
        }
    }

    // Tried whether or not the privilege could be enabled.
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, processId);
    if (process == nullptr) {
        CoInstallerLog(u"KillTheProcess Open Process failed with 0x%08X", GetLastError());
    } else {
        if (TerminateProcess(process, 0xFFFFFFFFu)) {
            CoInstallerLog(u"KillTheProcess Terminate Process successful.");
        } else {
            CoInstallerLog(u"KillTheProcess Terminate Process failed with 0x%08X", GetLastError());
        }
        CloseHandle(process);
    }

    // The privilege is switched off through the token, so this must come before the handle is
    // closed; the impersonation ends last, and only if it was begun here.
    if (token != nullptr) {
        LUID debug{};
        if (enabled && LookupDebugPrivilege(debug)) SetThePrivilege(token, false, debug);
        CloseHandle(token);
    }
    if (impersonating) RevertToSelf();
}
