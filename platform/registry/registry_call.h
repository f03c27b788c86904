#pragma once

// Internal: one registry call as one transaction on the handle's store.
#include "platform/base/win_errors.h"
#include "platform/registry/open_key.h"

namespace platform::registry {

// Runs operation(openKey) in a transaction; a write is committed when the
// operation succeeded. Database failures answer ERROR_REGISTRY_IO_FAILED,
// or ERROR_DISK_FULL when the database found its file system full.

template <typename Operation>
LSTATUS RunOnKey(HKEY handle, SqliteTransaction::Kind kind, Operation operation)
{
    auto key = KeyOfHandle(handle);
    if (!key) return IsPredefinedKey(handle) ? RegistryStore::OpenFailure() : ERROR_INVALID_HANDLE;
    SqliteTransaction transaction(key->store->Database(), kind);
    if (!transaction.Began()) return key->store->FailureStatus();
    key->store->ClearFailure();
    const LSTATUS result = operation(*key);
    if (key->store->Failed()) return key->store->FailureStatus();
    if (kind == SqliteTransaction::Kind::Write && result == ERROR_SUCCESS && !transaction.Commit()) {
        return key->store->FailureStatus();
    }
    return result;
}

}  // namespace platform::registry
