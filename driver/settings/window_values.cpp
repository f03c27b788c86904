/*
 * Maps numeric and named settings to the byte codes of a scan window, through independent
 * functions without shared state. Several fall back to a default code for an unlisted choice,
 * whereas DoubleFeedLevelOf returns no value.
 */
#include "driver/settings/window_values.h"

#include <algorithm>

#include "driver/device/window_descriptor.h"

BYTE JPEGQualityOf(LONG ratio, BYTE floor, BYTE ceiling)
{
    const long long q = ratio;
    const long long f = floor;
    const long long c = ceiling;
    // Two straight lines meet at 50. With floor 20 and ceiling 90, ratio 25 gives 35 and ratio 75
    // gives 70.
    const long long quality = q <= 50 ? f + (50 - f) * q / 50 : (c - 50) * (q - 50) / 50 + 50;
    // std::clamp needs ordered bounds, hence the max for a ceiling below the floor.
    return static_cast<BYTE>(std::clamp(quality, f, std::max(f, c)));
}

BYTE BlankPageThresholdOf(LONG percent)
{
    const long long value = static_cast<long long>(percent) * 255 / 100;
    if (value <= 0) return 1;
    if (value > 255) return 255;
    return static_cast<BYTE>(value);
}

std::optional<BYTE> DoubleFeedLevelOf(LONG sensitivity)
{
    switch (sensitivity) {
    case 0: return BYTE{128};
    case 1: return BYTE{0};
    case 2: return BYTE{127};
    default: return std::nullopt;
    }
}

BYTE RotationCodeOf(LONG degrees)
{
    switch (degrees) {
    case 90: return 1;
    case 180: return 2;
    case 270: return 3;
    default: return 0;
    }
}

BYTE CropDeskewModeOf(const CropDeskewRequest& r)
{
    if (!r.switchOn) return 0;
    const bool cropAllowed = r.resolution <= r.autoCropMaxDPI;
    const bool straightenAllowed = r.resolution <= r.straightenMaxDPI;
    // When both are asked for, one exceeded limit turns both off; the other is not kept alone.
    if (r.autoCrop && r.straighten) return cropAllowed && straightenAllowed ? 3 : 0;
    if (r.autoCrop) return cropAllowed ? 1 : 0;
    if (r.straighten) return straightenAllowed ? 2 : 0;
    return 0;
}

BYTE FilterMaskByteOf(LONG mask)
{
    // Multiplying by 17 repeats a four-bit value in both halves of the byte: 5 becomes 0x55. Zero
    // and negative masks count as 1.
    const long long value = std::max<long long>(mask, 1) * 17;
    return static_cast<BYTE>(value & 0xFF);
}

BYTE ColourSamplingOf(LONG subSampling)
{
    switch (subSampling) {
    case 1: return 3;
    case 2: return 2;
    default: return 1;
    }
}

BYTE DropOutOf(bool flatbed, bool colour, std::u16string_view filter)
{
    if (colour) return flatbed ? 0x60 : 0xE0;
    // Base bits for either source; the filter bits are added below, so Red gives 0xC8 off the
    // flatbed.
    BYTE adf = flatbed ? 0x40 : 0xC0;
    if (filter == u"Red") return adf | 0x08;
    if (filter == u"Green") return adf | 0x10;
    if (filter == u"Blue") return adf | 0x18;
    return adf | 0x30;
}

BYTE ImageCompOf(LONG bitDepth)
{
    if (bitDepth == 24) return WindowValue::kColour;
    if (bitDepth == 8) return WindowValue::kGray;
    return WindowValue::kLineArt;
}
