#include "platform/base/critical_section.h"

#include <mutex>

namespace {
std::recursive_mutex* LockOf(LPCRITICAL_SECTION section) { return static_cast<std::recursive_mutex*>(section->Lock); }
}  // namespace

void InitializeCriticalSection(LPCRITICAL_SECTION section) { section->Lock = new std::recursive_mutex(); }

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

void EnterCriticalSection(LPCRITICAL_SECTION section) { LockOf(section)->lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) { return LockOf(section)->try_lock() ? TRUE : FALSE; }

void LeaveCriticalSection(LPCRITICAL_SECTION section) { LockOf(section)->unlock(); }
