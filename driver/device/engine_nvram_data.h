#pragma once

// EngineNVRAMData: the engine's 167-byte NVRAM block (counters, dates,
// timers, serial number) in host order (engine_host_block.h); its multi-byte
// fields are big-endian on the wire. The names are the labels of the NVRAM
// log dump ("Fletbed" as the engine spells it); the unlabelled fields are
// named by what the driver keeps there.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/device/engine_host_block.h"

struct EngineNVRAMData : HostOrderBlock<167> {
    bool operator==(const EngineNVRAMData&) const = default;
};
static_assert(sizeof(EngineNVRAMData) == 167);

namespace NVRAMField {
inline constexpr DWordField PadScanCount{0};
inline constexpr DWordField ADFSingleModeScanCount{4};
inline constexpr DWordField ADFDuplexModeScanCount{8};
inline constexpr DWordField FletbedScanCount{12};
inline constexpr WordField LeadingEdgeFletbed{16};
inline constexpr WordField SideEdgeFletbed{18};
inline constexpr WordField LeadingEdgeADFFrontPage{20};
inline constexpr WordField SideEdgeADFFrontPage{22};
inline constexpr WordField LeadingEdgeADFRearPage{24};
inline constexpr WordField SideEdgeADFRearPage{26};
inline constexpr WordField BornMonth{28};
inline constexpr WordField BornDay{30};
inline constexpr WordField BornYear{32};
inline constexpr WordField FirstScanMonth{34};
inline constexpr WordField FirstScanDay{36};
inline constexpr WordField FirstScanYear{38};
inline constexpr WordField VerticalMagnification{40};
inline constexpr WordField HorizontalMagnification{42};
inline constexpr ByteField CCDType{44};
inline constexpr ByteField ScanSpeed{45};
inline constexpr BytesField SN{46, 24};
inline constexpr WordField PowerSavingTime{70};  // minutes
inline constexpr ByteField AutoFeed{72};
inline constexpr DWordField RollerCount{73};
inline constexpr DWordField MultifeedCount{77};
inline constexpr DWordField JamCount{81};
inline constexpr BytesField IdentifyInfo{86, 16};
inline constexpr BytesField FormalName{102, 16};
inline constexpr WordField PowerOffTime{122};  // minutes
inline constexpr DWordField ReverseRollerCount{128};
inline constexpr DWordField PickupRollerCount{132};
inline constexpr WordField ERPTime{148};  // minutes
inline constexpr DWordField FrictionRollerCount{154};
inline constexpr DWordField CleanCounter{163};
}  // namespace NVRAMField

// Every multi-byte field of the block.
inline constexpr std::array<WireField, 34> kNVRAMWireFields{{
    {0, 4},   {4, 4},   {8, 4},   {12, 4},  {16, 2},  {18, 2},  {20, 2},  {22, 2},  {24, 2},
    {26, 2},  {28, 2},  {30, 2},  {32, 2},  {34, 2},  {36, 2},  {38, 2},  {40, 2},  {42, 2},
    {70, 2},  {73, 4},  {77, 4},  {81, 4},  {122, 2}, {124, 4}, {128, 4}, {132, 4}, {136, 4},
    {140, 4}, {144, 4}, {148, 2}, {150, 4}, {154, 4}, {158, 4}, {163, 4},
}};

// The block from its wire form (the classic READ's reply): the bytes
// received, multi-byte fields in host order; what was not received, and a
// field received only in part, is 0.
EngineNVRAMData NVRAMFromWire(std::span<const std::uint8_t> wire);

// The block's 167-byte wire form (the classic SEND's payload). The block
// itself is left in host order.
std::array<std::uint8_t, EngineNVRAMData::kSize> NVRAMToWire(const EngineNVRAMData& block);

// Second generation. The READ of 5 bytes tells the size of the whole reply:
// the 16-bit number in bytes 3-4 when byte 2 is 2, else byte 3; the block
// follows at reply byte 5 or 4 respectively.
struct NVRAMNewReplyLayout {
    std::uint16_t size = 0;                    // bytes to read with the second READ
    std::size_t blockOffset = 0;               // where the block starts in that reply
    bool HasBody() const { return size > 5; }  // else the block stays cleared
};
NVRAMNewReplyLayout NVRAMNewLayout(std::span<const std::uint8_t> header);

// The block from the second READ's reply, bounded by what was received.
EngineNVRAMData NVRAMFromNewReply(std::span<const std::uint8_t> reply, const NVRAMNewReplyLayout& layout);

// The second-generation SEND payload, 174 bytes: 0, 0, 2, 174 as 16-bit,
// 0x12 as 16-bit, then the block's wire form. The block is left in host order.
inline constexpr std::size_t kNVRAMNewPayloadLength = 174;
std::array<std::uint8_t, kNVRAMNewPayloadLength> BuildSendNVRAMNewPayload(const EngineNVRAMData& block);
