/*
 * Moves records between host byte order and the engine's big-endian form. Both directions copy a
 * prefix of raw bytes, then load and store every listed field inside it again in the other order.
 * StartOfFieldsCutShort shortens that prefix first, so no field is swapped from half its bytes.
 */
#include "driver/device/engine_host_block.h"

#include <algorithm>

namespace {

// Where the listed fields cut short by the first n bytes begin. Each such
// field holds byte n - 1, so together they cover one tail [start, n).
std::size_t StartOfFieldsCutShort(std::size_t n, std::span<const WireField> fields)
{
    // With n = 5 and fields at 2 and 4, each two bytes wide, the second spans 4 to 6 and is cut,
    // so the result is 4.
    std::size_t start = n;
    for (const WireField& f : fields) {
        if (f.offset < n && f.offset + f.width > n) {
            start = std::min(start, f.offset);
        }
    }
    return start;
}

}  // namespace

void CopyFromWire(std::span<std::uint8_t> record, std::span<const std::uint8_t> wire, std::span<const WireField> fields)
{
    const std::size_t n = std::min(record.size(), wire.size());
    const std::size_t whole = StartOfFieldsCutShort(n, fields);
    std::copy_n(wire.begin(), whole, record.begin());
    for (const WireField& f : fields) {
        // Loading such a field could read past the wire data, and the record must keep its old
        // value.
        if (f.offset + f.width > whole) {
            continue;
        }
        if (f.width == 2) {
            StoreLE16(&record[f.offset], LoadBE16(&wire[f.offset]));
        } else if (f.width == 4) {
            StoreLE32(&record[f.offset], LoadBE32(&wire[f.offset]));
        }
    }
}

void CopyToWire(std::span<const std::uint8_t> record, std::span<std::uint8_t> wire, std::span<const WireField> fields)
{
    const std::size_t n = std::min(record.size(), wire.size());
    const std::size_t whole = StartOfFieldsCutShort(n, fields);
    std::copy_n(record.begin(), whole, wire.begin());
    // Only [whole, n) is zeroed; a longer wire buffer keeps its bytes from n on.
    std::fill(wire.begin() + static_cast<std::ptrdiff_t>(whole), wire.begin() + static_cast<std::ptrdiff_t>(n), 0);
    for (const WireField& f : fields) {
        if (f.offset + f.width > whole) {
            continue;
        }
        if (f.width == 2) {
            StoreBE16(&wire[f.offset], LoadLE16(&record[f.offset]));
        } else if (f.width == 4) {
            StoreBE32(&wire[f.offset], LoadLE32(&record[f.offset]));
        }
    }
}
