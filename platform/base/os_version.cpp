/*
 * Fills a version record from one process-wide override, read once per call so that the three
 * numbers belong together.
 */
#include "platform/base/os_version.h"

#include <atomic>

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"

namespace {

std::atomic<DWORD> g_majorOverride{0};  // 0: none

}  // namespace

BOOL GetVersionExW(LPOSVERSIONINFOW info)
{
    if (info == nullptr || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOW)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    const DWORD major = g_majorOverride.load();
    info->dwMajorVersion = major == 0 ? 6 : major;
    // An override of 5 gives 5.1 build 2600; without one the answer is 6.2 build 9200.
    info->dwMinorVersion = major == 0 ? 2 : (major <= 5 ? 1 : 0);
    info->dwBuildNumber = major == 0 ? 9200 : (major <= 5 ? 2600 : 7601);
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    info->szCSDVersion[0] = 0;
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

namespace platform {

// An override of 0 is the same as none.
void SetWindowsMajorVersionOverride(std::optional<DWORD> major) { g_majorOverride = major.value_or(0); }

}  // namespace platform
