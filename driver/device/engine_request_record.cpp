/*
 * Fills the request record that describes one command-block transfer, storing the block's address
 * and not its bytes.
 */
#include "driver/device/engine_request_record.h"

#include "driver/common/byte_order.h"

std::array<BYTE, io_block_ex::kSize> BuildEngineCommandRecord(const BYTE* pbyCdb)
{
    std::array<BYTE, io_block_ex::kSize> record{};
    StoreLE32(&record[io_block_ex::kOffset], 0);
    StoreLE32(&record[io_block_ex::kLength], kEngineCommandBlockLength);
    // The caller's block must stay alive and unchanged until the request has completed. Widening
    // to 64 bits keeps the shift by 32 below defined in a 32-bit build, where the high half
    // becomes 0.
    const auto address = static_cast<std::uint64_t>(reinterpret_cast<ULONG_PTR>(pbyCdb));
    StoreLE32(&record[io_block_ex::kData], static_cast<std::uint32_t>(address));
    StoreLE32(&record[io_block_ex::kData + 4], static_cast<std::uint32_t>(address >> 32));
    StoreLE32(&record[io_block_ex::kIndex], 0);
    record[io_block_ex::kRequest] = kEngineCommandRequest;
    record[io_block_ex::kRequestType] = kEngineCommandRequestType;
    record[io_block_ex::kDirectionIn] = 0;
    record[io_block_ex::kPadding] = 0;
    return record;
}
