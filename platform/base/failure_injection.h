#pragma once

// Test hook: makes chosen platform calls fail with a chosen error, so tests
// can walk the failure paths of code that calls them. Nothing is injected
// unless a test asks, in its own process or, for a process it starts,
// through the environment variable J82_INJECT_FAILURES
// ("CoInitializeEx=0x8007000E,OpenProcess=5": every call at those points
// fails).
#include "platform/base/export.h"
#include "platform/base/win_types.h"

namespace platform {

enum class FailurePoint {
    OpenThreadToken,
    OpenProcessToken,
    ImpersonateSelf,
    LookupPrivilegeValue,
    // ERROR_NOT_ALL_ASSIGNED makes the call succeed with that last error, as
    // Windows reports a privilege the token does not hold.
    AdjustTokenPrivileges,
    OpenProcess,
    TerminateProcess,
    OpenSCManager,
    OpenService,
    GetNamedSecurityInfo,
    SetNamedSecurityInfo,
    // The error is the HRESULT the call answers.
    CoInitializeEx,
    // The wait answers WAIT_FAILED with the error as last error.
    MsgWaitForMultipleObjects,
    // The call answers null with the error as last error.
    GlobalAlloc,
    GlobalLock,
};

// The next `times` calls at point fail with error; a negative count fails
// every call until cleared.
J82_PLATFORM_API void InjectFailure(FailurePoint point, DWORD error, int times = -1);
J82_PLATFORM_API void ClearInjectedFailures();

// Used by the platform at each point: true (with the error) when this call
// is to fail.
J82_PLATFORM_API bool TakeInjectedFailure(FailurePoint point, DWORD& error);

}  // namespace platform
