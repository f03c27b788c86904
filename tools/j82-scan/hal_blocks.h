#pragma once

// The raster blocks one page read through the HAL left in the client's
// block set, as the client takes them: each block's bytes with what its
// descriptor says of them, in the order the blocks were filled.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/atl/atl.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "tools/j82-scan/chunk_metadata.h"

namespace j82scan {

struct FilledBlock {
    ChunkMetadata metadata;
    LONG boundary = 0;  // the read boundary the block ended at
    std::vector<std::uint8_t> bytes;
};

// Walks the set's blocks from its first, up to the block that ended the
// page or the batch (boundary 3 or more), or the last block when the page
// did not fit (it goes on in the next read); blocks without data are
// passed over. The set is walked by a set of the client's own over
// the same shared buffer. False with the reason when a block cannot be
// reached or mapped.
bool TakeFilledBlocks(IRasterBlocks* payload, std::vector<FilledBlock>& blocks, std::string& error);

// The descriptor's numbers as the metadata document's texts.
std::string SideText(LONG side);
std::string CompressionText(LONG compression);
std::string PixelsText(LONG pixels);
std::string PixelGenderText(LONG gender);

}  // namespace j82scan
