#pragma once

// Internal: the process's table of kernel-object handles. A handle is a
// small multiple of four, never reused in the life of the process, so a
// stale handle fails instead of reaching another object. The table holds a
// reference: an object lives while a handle or a running wait holds it.
// Each handle keeps the access it was opened with.
#include <memory>

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/base/win_types.h"
#include "platform/sync/kernel_object.h"

namespace platform::sync {

// Every right of the object: what handles of unnamed objects carry.
constexpr DWORD kEveryRight = 0xFFFFFFFFu;

HANDLE InsertHandle(std::shared_ptr<KernelObject> object, DWORD access = kEveryRight);
// Null for an unknown or closed handle; pseudo handles are not in the table.
// access, when given, receives the handle's access mask.
std::shared_ptr<KernelObject> ObjectOf(HANDLE handle, DWORD* access = nullptr);
bool RemoveHandle(HANDLE handle);

template <typename T>
std::shared_ptr<T> ObjectAs(HANDLE handle, DWORD* access = nullptr)
{
    return std::dynamic_pointer_cast<T>(ObjectOf(handle, access));
}

// The T behind the handle when the handle grants the right; else null, with
// the last error ERROR_INVALID_HANDLE (no T) or ERROR_ACCESS_DENIED.
template <typename T>
std::shared_ptr<T> ObjectGranting(HANDLE handle, DWORD right)
{
    DWORD access = 0;
    auto object = ObjectAs<T>(handle, &access);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if ((access & right) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    return object;
}

// The pseudo handles of the calling process and thread.
inline HANDLE CurrentProcessPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
inline HANDLE CurrentThreadPseudoHandle() { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }

}  // namespace platform::sync
