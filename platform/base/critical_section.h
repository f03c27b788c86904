/*
 * Declares a lock that its holder may enter again, with annotations that let static analysis match
 * each enter with a leave.
 */
#pragma once

// A recursive lock with the Win32 critical-section calls.
#include "platform/base/export.h"
#include "platform/base/lock_annotations.h"
#include "platform/base/win_types.h"

struct J82_CAPABILITY("mutex") CRITICAL_SECTION {
    void* Lock;  // owned by the platform between Initialize and Delete
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

extern "C" {
J82_PLATFORM_API void InitializeCriticalSection(LPCRITICAL_SECTION section);
J82_PLATFORM_API BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
J82_PLATFORM_API void DeleteCriticalSection(LPCRITICAL_SECTION section);
J82_PLATFORM_API void EnterCriticalSection(LPCRITICAL_SECTION section) J82_ACQUIRE(section);
// The section is held only after a TRUE answer; after FALSE the caller must not leave it.
J82_PLATFORM_API BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) J82_TRY_ACQUIRE(TRUE, section);
J82_PLATFORM_API void LeaveCriticalSection(LPCRITICAL_SECTION section) J82_RELEASE(section);
}
