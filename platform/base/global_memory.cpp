// Global memory blocks. A handle is the address of a block record the table
// below knows; anything else is refused, so a stale or foreign handle never
// reaches memory.
#include "platform/base/global_memory.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

#include "platform/base/failure_injection.h"
#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"

namespace {

// The record's address is the handle, while bytes is the address GlobalLock returns, so a locked
// address does not work as a handle. bytes stays null for a zero-byte block.
struct GlobalBlock {
    unsigned char* bytes = nullptr;
    SIZE_T size = 0;
    int locks = 0;
};

platform::Mutex& GlobalTableLock()
{
    // Guards the table of global blocks (GlobalTable); held only to look a block up, add or remove it.
    static platform::Mutex lock;
    return lock;
}

std::unordered_map<const void*, GlobalBlock*>& GlobalTable() J82_REQUIRES(GlobalTableLock())
{
    // Allocated once and never destroyed, so blocks can still be looked up and freed while static
    // objects are being torn down at exit.
    static auto* table = new std::unordered_map<const void*, GlobalBlock*>();
    return *table;
}

// The block of a handle, with the table locked; null when it is none.
GlobalBlock* FindBlock(HGLOBAL memory) J82_REQUIRES(GlobalTableLock())
{
    auto& table = GlobalTable();
    // Compares the handle only as a key, without dereferencing it, which is why a stale value can
    // be looked up.
    const auto found = table.find(memory);
    return found == table.end() ? nullptr : found->second;
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    DWORD injected = 0;
    if (platform::TakeInjectedFailure(platform::FailurePoint::GlobalAlloc, injected)) {
        SetLastError(injected);
        return nullptr;
    }
    auto* block = new (std::nothrow) GlobalBlock();
    if (block == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A zero size skips the allocation because malloc(0) may return null, which would be taken for
    // lack of memory.
    if (bytes > 0) {
        block->bytes =
            static_cast<unsigned char*>((flags & GMEM_ZEROINIT) != 0 ? std::calloc(bytes, 1) : std::malloc(bytes));
        if (block->bytes == nullptr) {
            delete block;
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    block->size = bytes;
    platform::MutexLock hold(GlobalTableLock());
    GlobalTable().emplace(block, block);
    return block;
}

LPVOID GlobalLock(HGLOBAL memory)
{
    DWORD injected = 0;
    if (platform::TakeInjectedFailure(platform::FailurePoint::GlobalLock, injected)) {
        SetLastError(injected);
        return nullptr;
    }
    platform::MutexLock hold(GlobalTableLock());
    GlobalBlock* block = FindBlock(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (block->bytes == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);  // a zero-byte block has no address
        return nullptr;
    }
    // Locks are only counted: the bytes never move, so nested locks get the same address.
    ++block->locks;
    return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    platform::MutexLock hold(GlobalTableLock());
    GlobalBlock* block = FindBlock(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (block->locks == 0) {
        SetLastError(ERROR_NOT_LOCKED);
        return FALSE;
    }
    // After two locks, the first unlock answers TRUE (one left) and the second FALSE with
    // NO_ERROR. A third answers FALSE with ERROR_NOT_LOCKED, so a caller needs the last error to
    // tell the two FALSE answers apart.
    if (--block->locks > 0) return TRUE;
    SetLastError(NO_ERROR);
    return FALSE;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    GlobalBlock* block = nullptr;
    {
        platform::MutexLock hold(GlobalTableLock());
        block = FindBlock(memory);
        if (block == nullptr) {
            SetLastError(ERROR_INVALID_HANDLE);
            return memory;
        }
        // Lookup and removal share one hold of the lock, so of two threads freeing the same handle
        // just one gets the block. Once it is out of the table no other call can find it, and the
        // memory can be released outside the lock.
        GlobalTable().erase(memory);
    }
    // The lock count is not consulted: a block that is still locked is freed too, and addresses
    // obtained from GlobalLock become invalid.
    std::free(block->bytes);
    delete block;
    return nullptr;
}

SIZE_T GlobalSize(HGLOBAL memory)
{
    platform::MutexLock hold(GlobalTableLock());
    GlobalBlock* block = FindBlock(memory);
    if (block == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The size asked for in GlobalAlloc. A zero-byte block also answers 0, but leaves the last
    // error as it was.
    return block->size;
}

}  // extern "C"

namespace platform {

size_t LiveGlobalBlockCount()
{
    platform::MutexLock hold(GlobalTableLock());
    return GlobalTable().size();
}

int GlobalLockCount(HGLOBAL memory)
{
    platform::MutexLock hold(GlobalTableLock());
    GlobalBlock* block = FindBlock(memory);
    // Unlike the calls above, an unknown handle leaves the last error unchanged, so checking a
    // count does not disturb it.
    return block == nullptr ? -1 : block->locks;
}

}  // namespace platform
