#pragma once

// Internal: one registry call as one transaction on the handle's store.
#include "platform/base/win_errors.h"
#include "platform/registry/open_key.h"

namespace platform::registry {

// Runs operation(openKey) in a transaction; a write is committed when the
// operation succeeded. Database failures answer ERROR_REGISTRY_IO_FAILED.
template <typename Operation>
LSTATUS RunOnKey(HKEY handle, SqliteTransaction::Kind kind, Operation operation)
{
    auto key = KeyOfHandle(handle);
    if (!key) return IsPredefinedKey(handle) ? ERROR_REGISTRY_IO_FAILED : ERROR_INVALID_HANDLE;
    SqliteTransaction transaction(key->store->Database(), kind);
    if (!transaction.Began()) return ERROR_REGISTRY_IO_FAILED;
    key->store->ClearFailure();
    const LSTATUS result = operation(*key);
    if (key->store->Failed()) return ERROR_REGISTRY_IO_FAILED;
    if (kind == SqliteTransaction::Kind::Write && result == ERROR_SUCCESS && !transaction.Commit()) {
        return ERROR_REGISTRY_IO_FAILED;
    }
    return result;
}

}  // namespace platform::registry
