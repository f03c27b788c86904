#pragma once

// The Windows version a program is told: 6.2 (build 9200), what Windows 8
// and later report to a program without a compatibility manifest. A test
// may choose the major version, since some callers behave differently
// below 6.
#include <optional>

#include "platform/base/export.h"
#include "platform/base/win_types.h"

struct OSVERSIONINFOW {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    WCHAR szCSDVersion[128];
};
using LPOSVERSIONINFOW = OSVERSIONINFOW*;
static_assert(sizeof(OSVERSIONINFOW) == 276);

constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

extern "C" {
// ERROR_INSUFFICIENT_BUFFER unless dwOSVersionInfoSize is at least the
// record's size.
J82_PLATFORM_API BOOL GetVersionExW(LPOSVERSIONINFOW info);
}

namespace platform {

// Test hook: the major version GetVersionExW reports (nothing: 6); the minor
// version is then 0 for 5 and below.
J82_PLATFORM_API void SetWindowsMajorVersionOverride(std::optional<DWORD> major);

}  // namespace platform
