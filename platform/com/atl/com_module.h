#pragma once

// The module's lock count: every live COM object of the module and every
// IClassFactory::LockServer(TRUE) holds one. A module built from these
// headers keeps its own count (the headers compile into each module with
// hidden visibility), so an in-process server answers DllCanUnloadNow from
// it.
#include <atomic>

#include "platform/base/win_errors.h"
#include "platform/base/win_types.h"

namespace atl_detail {
inline std::atomic<LONG> g_moduleLockCount{0};
// An executable's module object (CAtlExeModuleT) takes the module's locks
// over: its Lock and Unlock decide what the count means for the process.
inline std::atomic<LONG (*)()> g_moduleLockHook{nullptr};
inline std::atomic<LONG (*)()> g_moduleUnlockHook{nullptr};
}  // namespace atl_detail

class CAtlModule {
public:
    static LONG Lock()
    {
        if (auto hook = atl_detail::g_moduleLockHook.load()) return hook();
        return IncrementLockCount();
    }
    static LONG Unlock()
    {
        if (auto hook = atl_detail::g_moduleUnlockHook.load()) return hook();
        return DecrementLockCount();
    }
    static LONG GetLockCount() { return atl_detail::g_moduleLockCount.load(); }
    // The count itself, for module objects that take the locks over.
    static LONG IncrementLockCount() { return atl_detail::g_moduleLockCount.fetch_add(1) + 1; }
    static LONG DecrementLockCount() { return atl_detail::g_moduleLockCount.fetch_sub(1) - 1; }
    // What an in-process server's DllCanUnloadNow answers.
    static HRESULT DllCanUnloadNow() { return GetLockCount() == 0 ? S_OK : S_FALSE; }
};
