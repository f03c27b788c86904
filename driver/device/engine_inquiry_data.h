#pragma once

// EngineInquiryData: the engine's 167-byte identity block, the scanner's
// capability record, in host order (engine_host_block.h). Both INQUIRY
// generations deliver it (engine_identity_reply.h); the driver keeps the open
// scanner's copy and the settings model reads its fields.
//
// The field names are the labels of the block's log dump. Bytes 134-166 are
// model fields without labels, read by offset: 16-bit fields at 134, 136,
// 138, 140, 142, 144 and 151, single bytes elsewhere, and bytes 160-163 kept
// in the order in which the scanner sends them.
#include <array>
#include <span>

#include "driver/device/engine_host_block.h"

struct EngineInquiryData : HostOrderBlock<167> {
    bool operator==(const EngineInquiryData&) const = default;
};
static_assert(sizeof(EngineInquiryData) == 167);

namespace InquiryField {
inline constexpr ByteField ProductQualifier{0};  // 6 = scanner
inline constexpr ByteField RMB_DType{1};
inline constexpr ByteField IVersion{2};
inline constexpr ByteField AENC{3};
inline constexpr ByteField AdditionalLength{4};
inline constexpr BytesField SIDReserved{5, 2};
inline constexpr ByteField Addr{7};
inline constexpr BytesField VendorIdent{8, 8};
inline constexpr BytesField ProductIdent{16, 16};
inline constexpr BytesField ProductReversion{32, 4};
inline constexpr ByteField Ability{36};
inline constexpr ByteField OpticalResolution{37};  // hundreds of dpi
inline constexpr ByteField MaximumResolution{38};  // hundreds of dpi
inline constexpr ByteField ExtendedAbility{39};
inline constexpr WordField MaxGrayXRes{40};
inline constexpr WordField MaxGrayYRes{42};
inline constexpr WordField MaxColorXRes{44};
inline constexpr WordField MaxColorYRes{46};
inline constexpr WordField MaxSizeReadByDriver{48};
inline constexpr ByteField AbilityEx1{50};
inline constexpr ByteField AbilityEx2{51};
inline constexpr ByteField AbilityEx3{52};
inline constexpr ByteField LineDif{53};
inline constexpr ByteField ColorPixelBound{54};
inline constexpr ByteField GrayPixelBound{55};
inline constexpr ByteField Gray4bitsPixelBound{56};
inline constexpr ByteField LineartPixelBound{57};
inline constexpr ByteField HalftonePixelBound{58};
inline constexpr ByteField ErrorDiffusionPixelBound{59};
inline constexpr ByteField ChannelsPerPixel{60};
inline constexpr ByteField BitsPerChannel{61};
inline constexpr ByteField ScannerType{62};
inline constexpr ByteField HalftoneNum{63};
inline constexpr ByteField ErrorDiffusionNum{64};
inline constexpr BytesField HalftoneIndex{65, 10};
inline constexpr WordField MaxShadingTarget{75};
inline constexpr WordField TransparencyMaxWidth{77};
inline constexpr WordField TransparencyMaxLength{79};
inline constexpr WordField FlatbedMaxWidth{81};
inline constexpr WordField FlatbedMaxLength{83};
inline constexpr WordField ADFMaxWidth{85};  // 1/300 inch
inline constexpr WordField ADFMaxLength{87};
inline constexpr WordField OpticalResEx{89};
inline constexpr ByteField ASICShadingTableType{91};
inline constexpr ByteField ButtonNumber{92};
inline constexpr ByteField AbilityEx4{93};
inline constexpr ByteField AbilityEx5{94};
inline constexpr ByteField AbilityEx6{95};
inline constexpr BytesField ByModelFields{96, 32};
inline constexpr ByteField AbilityEx7{128};
inline constexpr ByteField YCbCrCapability{129};
inline constexpr ByteField ADFHardMaxLengthHighByte{130};
inline constexpr WordField ADFHardMaxLength{131};
inline constexpr ByteField AbilityEx8{133};
// Unlabelled model fields that the second-generation INQUIRY fills.
inline constexpr WordField Model134{134};
inline constexpr WordField Model136{136};
inline constexpr WordField Model138{138};
inline constexpr WordField Model140{140};
inline constexpr ByteField Model148{148};
inline constexpr ByteField Model149{149};
inline constexpr ByteField Model154{154};
inline constexpr ByteField Model155{155};
inline constexpr ByteField Model156{156};  // bit 0x08: the engine has an imprinter
inline constexpr ByteField Model157{157};
inline constexpr ByteField Model158{158};
inline constexpr ByteField Model159{159};
inline constexpr BytesField Model160{160, 4};  // as the scanner sends them
inline constexpr ByteField Model164{164};      // bit 0x01 LCD, bit 0x02 engine-framed JPEG
}  // namespace InquiryField

// Bits of AbilityEx2.
namespace InquiryBit {
inline constexpr std::uint8_t ReportsButtonEvents = 0x04;  // the engine reports button events
}  // namespace InquiryBit

// The block's 16-bit fields, for the conversion of the classic reply.
inline constexpr std::array<WireField, 21> kInquiryWireFields{{
    {40, 2}, {42, 2}, {44, 2},  {46, 2},  {48, 2},  {75, 2},  {77, 2},  {79, 2},  {81, 2},  {83, 2},  {85, 2},
    {87, 2}, {89, 2}, {131, 2}, {134, 2}, {136, 2}, {138, 2}, {140, 2}, {142, 2}, {144, 2}, {151, 2},
}};
