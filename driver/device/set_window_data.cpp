#include "driver/device/set_window_data.h"

#include <algorithm>
#include <array>

namespace {

// Block offsets of the fields that go big-endian: the header's Length and
// the multi-byte fields of descriptor bytes 0-64 (descriptor offset + 8).
constexpr std::array<WireField, 15> kClassicWireFields{{
    {6, 2},   // Data.Length
    {10, 2},  // XRes
    {12, 2},  // YRes
    {14, 4},  // XStart
    {18, 4},  // YStart
    {22, 4},  // Width
    {26, 4},  // Length
    {35, 2},  // HalftoneNum
    {38, 2},  // BitOrder
    {42, 2},  // wPaperLength
    {53, 2},  // PixelNum
    {55, 2},  // LineNum
    {59, 2},  // RExposure
    {61, 2},  // GExposure
    {63, 2},  // BExposure
}};

}  // namespace

std::uint16_t DescriptorLengthOf(DWORD windowFormat)
{
    if ((windowFormat & 0xFF) != 0) return 71;
    if ((windowFormat & 0xFF00) != 0) return 66;
    return 62;
}

SetWindowData MakeSetWindowData(const WindowDescriptor& window, std::uint16_t descriptorLength)
{
    SetWindowData block;
    block.Data.Set(SetWindowHeaderField::Length, descriptorLength);
    block.Desc = window;
    return block;
}

std::uint8_t ClassicSetWindowTransferLength(const SetWindowData& block)
{
    return static_cast<std::uint8_t>(block.Data.Get(SetWindowHeaderField::Length) + 8);
}

std::vector<std::uint8_t> ClassicSetWindowPayload(const SetWindowData& block)
{
    std::array<std::uint8_t, kSetWindowDataSize> host{};
    std::copy(block.Data.bytes.begin(), block.Data.bytes.end(), host.begin());
    std::copy(block.Desc.bytes.begin(), block.Desc.bytes.end(), host.begin() + SetWindowHeader::kSize);

    std::array<std::uint8_t, kSetWindowDataSize> wire{};
    CopyToWire(host, wire, kClassicWireFields);
    const std::size_t length = std::min<std::size_t>(ClassicSetWindowTransferLength(block), wire.size());
    return std::vector<std::uint8_t>(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(length));
}
