#pragma once

// The J82 as the driver's tests see it: the identity and NVRAM blocks a
// connected J82 hands the settings object, in host order, as the command
// layer delivers them. Tests take a block, change what their case needs,
// and hand it on.
//
// The values come from the scanner simulator's model (sim::J82Profile(),
// sim/engine/model_profile.cpp), the one place they are written: vendor "STRAVO",
// product "J82", firmware "1.00", 600 dpi, a feeder 2592 (1/300 inch) wide
// and 14 inches long with long documents to 236 inches, every pixel bound 1
// (so that the default window's centring and counts are the reference values:
// XStart 84, 7650 bytes per line), four buttons, the double-feed buttons
// (AbilityEx8 bit 0x80), no imprinter, and the NVRAM counters, dates, serial
// number and timers. The identity block holds only these fields; the
// simulated engine's own reply carries more ability bits.
#include <algorithm>
#include <span>
#include <string_view>

#include "driver/device/engine_inquiry_data.h"
#include "driver/device/engine_nvram_data.h"
#include "platform/windows.h"
#include "sim/engine/model_profile.h"

namespace j82test {

inline const sim::ModelProfile& J82ModelProfile()
{
    static const sim::ModelProfile profile = sim::J82Profile();
    return profile;
}

inline void PutText(std::span<std::uint8_t> field, std::string_view text, char pad)
{
    std::fill(field.begin(), field.end(), static_cast<std::uint8_t>(pad));
    std::copy_n(text.begin(), std::min(text.size(), field.size()), field.begin());
}

inline EngineInquiryData J82Inquiry()
{
    using namespace InquiryField;
    const sim::ModelProfile& p = J82ModelProfile();
    EngineInquiryData inquiry;
    inquiry.Set(ProductQualifier, p.peripheralType);
    PutText(inquiry.Mutable(VendorIdent), p.vendorIdent, ' ');
    PutText(inquiry.Mutable(ProductIdent), p.productIdent, ' ');
    PutText(inquiry.Mutable(ProductReversion), p.productRevision, ' ');
    inquiry.Set(OpticalResolution, static_cast<BYTE>(p.opticalResolution / 100));
    inquiry.Set(MaximumResolution, static_cast<BYTE>(p.maximumResolution / 100));
    inquiry.Set(OpticalResEx, static_cast<WORD>(p.opticalResolution / 100));
    for (WordField f : {MaxGrayXRes, MaxGrayYRes, MaxColorXRes, MaxColorYRes}) inquiry.Set(f, p.maximumResolution);
    inquiry.Set(ADFMaxWidth, p.adfMaxWidth);
    inquiry.Set(ADFMaxLength, p.adfMaxLength);
    inquiry.Set(ADFHardMaxLengthHighByte, static_cast<BYTE>(p.adfHardMaxLength >> 16));
    inquiry.Set(ADFHardMaxLength, static_cast<WORD>(p.adfHardMaxLength & 0xFFFF));
    inquiry.Set(ColorPixelBound, p.colorPixelBound);
    inquiry.Set(GrayPixelBound, p.grayPixelBound);
    inquiry.Set(Gray4bitsPixelBound, p.gray4PixelBound);
    inquiry.Set(LineartPixelBound, p.lineartPixelBound);
    inquiry.Set(HalftonePixelBound, p.halftonePixelBound);
    inquiry.Set(ErrorDiffusionPixelBound, p.errorDiffusionPixelBound);
    inquiry.Set(ButtonNumber, p.buttonCount);
    if (p.doubleFeedButtons) inquiry.Set(AbilityEx8, 0x80);
    return inquiry;
}

inline EngineNVRAMData J82NVRAM()
{
    using namespace NVRAMField;
    const sim::NVRAMValues& v = J82ModelProfile().nvram;
    EngineNVRAMData nvram;
    nvram.Set(PadScanCount, v.padScanCount);
    nvram.Set(ADFSingleModeScanCount, v.adfSimplexScanCount);
    nvram.Set(ADFDuplexModeScanCount, v.adfDuplexScanCount);
    nvram.Set(FletbedScanCount, v.flatbedScanCount);
    nvram.Set(BornYear, v.bornYear);
    nvram.Set(BornMonth, v.bornMonth);
    nvram.Set(BornDay, v.bornDay);
    nvram.Set(FirstScanYear, v.firstScanYear);
    nvram.Set(FirstScanMonth, v.firstScanMonth);
    nvram.Set(FirstScanDay, v.firstScanDay);
    auto sn = nvram.Mutable(SN);
    std::copy_n(v.serialNumber.begin(), std::min(v.serialNumber.size(), sn.size()), sn.begin());
    nvram.Set(PowerSavingTime, v.powerSavingTime);
    nvram.Set(RollerCount, v.rollerCount);
    nvram.Set(MultifeedCount, v.multifeedCount);
    nvram.Set(JamCount, v.jamCount);
    nvram.Set(PowerOffTime, v.powerOffTime);
    nvram.Set(ERPTime, v.erpTime);
    return nvram;
}

}  // namespace j82test
