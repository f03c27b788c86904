#include "platform/base/critical_section.h"
#include "platform/base/mutex.h"

namespace {
platform::RecursiveMutex* LockOf(LPCRITICAL_SECTION section)
{
    return static_cast<platform::RecursiveMutex*>(section->Lock);
}
}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) { section->Lock = new platform::RecursiveMutex(); }

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD)
{
    InitializeCriticalSection(section);
    return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION section)
{
    delete LockOf(section);
    section->Lock = nullptr;
}

// A section is entered in one call and left in another: the callers' locking
// is checked against the section itself, not against the lock beneath it.
J82_NO_LOCK_ANALYSIS void EnterCriticalSection(LPCRITICAL_SECTION section) { LockOf(section)->lock(); }

J82_NO_LOCK_ANALYSIS BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section)
{
    return LockOf(section)->try_lock() ? TRUE : FALSE;
}

J82_NO_LOCK_ANALYSIS void LeaveCriticalSection(LPCRITICAL_SECTION section) { LockOf(section)->unlock(); }
