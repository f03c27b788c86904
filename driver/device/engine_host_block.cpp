#include "driver/device/engine_host_block.h"

#include <algorithm>

namespace {

// A listed field that starts within the first n bytes but does not end there.
bool InFieldCutShort(std::size_t i, std::size_t n, std::span<const WireField> fields)
{
    return std::any_of(fields.begin(), fields.end(), [&](const WireField& f) {
        return f.offset <= i && i < f.offset + f.width && f.offset + f.width > n;
    });
}

}  // namespace

void CopyFromWire(std::span<std::uint8_t> record, std::span<const std::uint8_t> wire,
                  std::span<const WireField> fields)
{
    const std::size_t n = std::min(record.size(), wire.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!InFieldCutShort(i, n, fields)) {
            record[i] = wire[i];
        }
    }
    for (const WireField& f : fields) {
        if (f.offset + f.width > n) {
            continue;
        }
        if (f.width == 2) {
            StoreLE16(&record[f.offset], LoadBE16(&wire[f.offset]));
        } else if (f.width == 4) {
            StoreLE32(&record[f.offset], LoadBE32(&wire[f.offset]));
        }
    }
}

void CopyToWire(std::span<const std::uint8_t> record, std::span<std::uint8_t> wire,
                std::span<const WireField> fields)
{
    const std::size_t n = std::min(record.size(), wire.size());
    for (std::size_t i = 0; i < n; ++i) {
        wire[i] = InFieldCutShort(i, n, fields) ? 0 : record[i];
    }
    for (const WireField& f : fields) {
        if (f.offset + f.width > n) {
            continue;
        }
        if (f.width == 2) {
            StoreBE16(&wire[f.offset], LoadLE16(&record[f.offset]));
        } else if (f.width == 4) {
            StoreBE32(&wire[f.offset], LoadLE32(&record[f.offset]));
        }
    }
}
