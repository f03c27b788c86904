#pragma once

// Internal: the one wait routine behind WaitForSingleObject,
// WaitForMultipleObjects and MsgWaitForMultipleObjects.
#include <memory>
#include <vector>

#include "platform/base/win_types.h"
#include "platform/sync/kernel_object.h"

namespace platform::sync {

using WaitableList = std::vector<std::shared_ptr<WaitableObject>>;

// The waitable objects behind handles (pseudo handles included). False with
// the last error set when a handle is unknown or not waitable (6) or was
// opened without SYNCHRONIZE (5).
bool ResolveWaitables(const HANDLE* handles, DWORD count, WaitableList& objects);

// True when one object stands in the list twice (a wait for all refuses it).
bool HasDuplicates(const WaitableList& objects);

// Waits on the scaled clock until one object (waitAll false) or every
// object (waitAll true) is signalled, and takes their signal. input, when
// given, is one more condition: in a wait for any object it answers as
// number objects.size(); in a wait for all it must hold as well. Returns
// the index (WAIT_OBJECT_0 based) or WAIT_TIMEOUT; WAIT_FAILED with
// ERROR_TIMEOUT when the lock domain of a shared object could not be had.
DWORD WaitForObjects(const WaitableList& objects, bool waitAll, DWORD milliseconds,
                     const std::shared_ptr<WaitableObject>& input);

}  // namespace platform::sync
