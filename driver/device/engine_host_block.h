#pragma once

// The command layer's fixed-size records (identity, NVRAM, sense, calibration
// format and the smaller records of the maintenance operations) are kept as
// their bytes, exactly as long as the engine defines them, with every
// multi-byte field in host order (little-endian, driver/common/byte_order.h). They
// are byte arrays with typed accessors, not structs laid over bytes: the
// driver copies them whole (the process's cache of the open scanner's blocks,
// the settings object's copy), some readers address unlabelled fields by
// offset, and nothing ever casts device bytes onto a C++ struct.
//
// A field is named by a small descriptor (its offset, and its length for
// byte runs); each record's header lists its fields as constants, so a reader
// writes `inquiry.Get(InquiryField::ADFMaxWidth)` or, for an unlabelled model
// byte, `inquiry.Get(ByteField{156})`. Offsets are constants of the code; one
// outside the record is a programming error (asserted).
//
// Wire conversion: `CopyFromWire` and `CopyToWire` move a record between its
// host form and its big-endian wire form field by field, over a table of the
// record's multi-byte fields (`WireField`). They read no byte beyond the wire
// data given and write none beyond the record.
#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "driver/common/byte_order.h"

struct ByteField {
    std::size_t offset;
};

struct WordField {  // 16-bit, host order
    std::size_t offset;
};

struct DWordField {  // 32-bit, host order
    std::size_t offset;
};

struct BytesField {  // a run of bytes kept as they come (strings, byte lists)
    std::size_t offset;
    std::size_t length;
};

template <std::size_t N>
struct HostOrderBlock {
    static constexpr std::size_t kSize = N;

    std::array<std::uint8_t, N> bytes{};

    std::uint8_t Get(ByteField f) const
    {
        assert(f.offset < N);
        return bytes[f.offset];
    }
    std::uint16_t Get(WordField f) const
    {
        assert(f.offset + 2 <= N);
        return LoadLE16(&bytes[f.offset]);
    }
    std::uint32_t Get(DWordField f) const
    {
        assert(f.offset + 4 <= N);
        return LoadLE32(&bytes[f.offset]);
    }
    std::span<const std::uint8_t> Get(BytesField f) const
    {
        assert(f.offset + f.length <= N);
        return std::span<const std::uint8_t>(bytes).subspan(f.offset, f.length);
    }
    // A byte run as narrow text, not ended by a zero (it may hold zeros).
    std::string_view Text(BytesField f) const
    {
        auto run = Get(f);
        return std::string_view(reinterpret_cast<const char*>(run.data()), run.size());
    }

    void Set(ByteField f, std::uint8_t value)
    {
        assert(f.offset < N);
        bytes[f.offset] = value;
    }
    void Set(WordField f, std::uint16_t value)
    {
        assert(f.offset + 2 <= N);
        StoreLE16(&bytes[f.offset], value);
    }
    void Set(DWordField f, std::uint32_t value)
    {
        assert(f.offset + 4 <= N);
        StoreLE32(&bytes[f.offset], value);
    }
    std::span<std::uint8_t> Mutable(BytesField f)
    {
        assert(f.offset + f.length <= N);
        return std::span<std::uint8_t>(bytes).subspan(f.offset, f.length);
    }

    void OrBits(ByteField f, std::uint8_t mask) { Set(f, static_cast<std::uint8_t>(Get(f) | mask)); }
    void Clear() { bytes.fill(0); }

    bool operator==(const HostOrderBlock&) const = default;
};

// One multi-byte number of a record: its offset and its width (2 or 4).
struct WireField {
    std::size_t offset;
    std::size_t width;
};

// Copies the wire bytes into `record` from its start, as many as both hold,
// and turns each listed field from big-endian into host order. A listed field
// that the wire data does not hold whole keeps the record's previous bytes;
// bytes beyond the wire data keep theirs as well.
void CopyFromWire(std::span<std::uint8_t> record, std::span<const std::uint8_t> wire,
                  std::span<const WireField> fields);

// Writes the record's wire form into `wire` (as many bytes as both hold),
// each listed field turned big-endian; a listed field that `wire` cannot hold
// whole is written as zero bytes. The record is not changed.
void CopyToWire(std::span<const std::uint8_t> record, std::span<std::uint8_t> wire, std::span<const WireField> fields);
