/*
 * Blocks come from the C heap, and a request for 0 bytes still asks for one, so a null result
 * means that the allocation failed.
 */
#include "platform/base/local_memory.h"

#include <cstdlib>

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes)
{
    void* block = (flags & LMEM_ZEROINIT) != 0 ? std::calloc(bytes == 0 ? 1 : bytes, 1)
                                               : std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return block;
}

HLOCAL LocalFree(HLOCAL memory)
{
    std::free(memory);
    return nullptr;
}
