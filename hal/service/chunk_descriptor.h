#pragma once

// The scratch descriptor a read fills chunk by chunk before it copies it to
// the block's: made once for the scanner object, since a COM creation at
// every read looks the class up again, and set back to a new descriptor's
// values at the start of each read.
#include "platform/windows.h"
#include "rasterbuffers/raster_block_descriptor_interface.h"

class ChunkDescriptor {
public:
    ChunkDescriptor() = default;
    ~ChunkDescriptor();
    ChunkDescriptor(const ChunkDescriptor&) = delete;
    ChunkDescriptor& operator=(const ChunkDescriptor&) = delete;

    // The descriptor with a new one's values, a reference the caller
    // releases; a failure when it cannot be made or set back.
    HRESULT Fresh(IRasterBlockDescriptor*& descriptor);

private:
    IRasterBlockDescriptor* m_scratch = nullptr;
    // Never written: the values a new descriptor has.
    IRasterBlockDescriptor* m_pristine = nullptr;
};
