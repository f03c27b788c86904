#pragma once

// The J82 as the driver's tests see it: the identity and NVRAM blocks a
// connected J82 hands the settings object, in host order, as the command
// layer delivers them. Tests take a block, change what their case needs,
// and hand it on.
//
// Where the scanner simulator's profile (sim/model_profile.cpp) says the
// same thing, the values are the same: vendor "STRAVO", product "J82",
// firmware "1.00", 600 dpi, an 8.5 x 14 inch feeder with long documents to
// 236 inches, four buttons, the double-feed buttons (AbilityEx8 bit 0x80),
// no imprinter. Two values differ on purpose: the feeder is 2592 (1/300
// inch) wide, not 2550, and every pixel bound is 1, not 8 and 32, so that
// the default window's centring and counts are the reference values
// (XStart 84, 7650 bytes per line).
//
// Header only: for the test programs that link the driver's code.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "driver/device/engine_inquiry_data.h"
#include "driver/device/engine_nvram_data.h"

namespace j82test {

inline constexpr WORD kJ82ADFMaxWidth = 2592;
inline constexpr char kJ82Serial[] = "J82S0000000000000000042Z";  // 24 characters, no zero byte
static_assert(sizeof(kJ82Serial) - 1 == 24);

inline void PutText(std::span<std::uint8_t> field, std::string_view text, char pad)
{
    std::fill(field.begin(), field.end(), static_cast<std::uint8_t>(pad));
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

inline EngineInquiryData J82Inquiry()
{
    using namespace InquiryField;
    EngineInquiryData inquiry;
    inquiry.Set(ProductQualifier, 6);
    PutText(inquiry.Mutable(VendorIdent), "STRAVO", ' ');
    PutText(inquiry.Mutable(ProductIdent), "J82", ' ');
    PutText(inquiry.Mutable(ProductReversion), "1.00", ' ');
    inquiry.Set(OpticalResolution, 6);
    inquiry.Set(MaximumResolution, 6);
    inquiry.Set(OpticalResEx, 6);
    for (WordField f : {MaxGrayXRes, MaxGrayYRes, MaxColorXRes, MaxColorYRes}) inquiry.Set(f, 600);
    inquiry.Set(ADFMaxWidth, kJ82ADFMaxWidth);
    inquiry.Set(ADFMaxLength, 4200);
    inquiry.Set(ADFHardMaxLengthHighByte, 70800 >> 16);
    inquiry.Set(ADFHardMaxLength, 70800 & 0xFFFF);
    for (ByteField f : {ColorPixelBound, GrayPixelBound, Gray4bitsPixelBound, LineartPixelBound, HalftonePixelBound,
                        ErrorDiffusionPixelBound})
        inquiry.Set(f, 1);
    inquiry.Set(ButtonNumber, 4);
    inquiry.Set(AbilityEx8, 0x80);  // the double-feed-detection buttons
    return inquiry;
}

inline EngineNVRAMData J82NVRAM()
{
    using namespace NVRAMField;
    EngineNVRAMData nvram;
    nvram.Set(PadScanCount, 1200);
    nvram.Set(ADFSingleModeScanCount, 3000);
    nvram.Set(ADFDuplexModeScanCount, 4500);
    nvram.Set(FletbedScanCount, 0);
    nvram.Set(BornYear, 2020);
    nvram.Set(BornMonth, 3);
    nvram.Set(BornDay, 7);
    nvram.Set(FirstScanYear, 2020);
    nvram.Set(FirstScanMonth, 4);
    nvram.Set(FirstScanDay, 1);
    std::memcpy(nvram.Mutable(SN).data(), kJ82Serial, 24);
    nvram.Set(PowerSavingTime, 15);
    nvram.Set(RollerCount, 5000);
    nvram.Set(MultifeedCount, 7);
    nvram.Set(JamCount, 3);
    nvram.Set(PowerOffTime, 240);
    return nvram;
}

}  // namespace j82test
