#pragma once

// The small value mappings of the scan-window conversion: settings values
// as the documents hold them (already read as numbers or texts) into the
// bytes of the window. Numbers from a document can be anything a LONG
// holds; every mapping is defined for all of them.
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/windows.h"

// JPEG quality from the compression ratio Q (0 ... 100) with the settings
// object's floor F and ceiling C: Q up to 50 gives F + (50 - F) x Q / 50,
// above 50 gives (C - 50) x (Q - 50) / 50 + 50; the result is held to F ... C.
// With 24 and 92: Q 0, 25, 50, 51, 80, 99, 100 give 24, 37, 50, 50, 75, 91, 92.
BYTE JPEGQualityOf(LONG ratio, BYTE floor, BYTE ceiling);

// Blank-page threshold byte from the BlankPageThreshold percentage:
// percent x 255 / 100, then 1 when not above 0 and 255 when above 255.
BYTE BlankPageThresholdOf(LONG percent);

// MFDlevel from the double-feed sensitivity: 128 for 0, 0 for 1, 127 for 2;
// nothing for any other value.
std::optional<BYTE> DoubleFeedLevelOf(LONG sensitivity);

// Rotation byte from the degrees: 90, 180, 270 give 1, 2, 3, anything else 0.
BYTE RotationCodeOf(LONG degrees);

// The crop-and-deskew byte: 0 with the HWIP_CropDeskew switch off; with it
// on 3 when both are requested and the resolution is at most both maxima,
// 1 when AutoCrop is requested and allowed and Straighten is not requested,
// 2 when Straighten is requested and allowed and AutoCrop is not requested,
// 0 otherwise.
struct CropDeskewRequest {
    bool switchOn = true;
    bool autoCrop = false;
    bool straighten = false;
    LONG resolution = 0;
    LONG autoCropMaxDPI = 0;
    LONG straightenMaxDPI = 0;
};
BYTE CropDeskewModeOf(const CropDeskewRequest& request);

// A filter byte from the FilterMask value: at least 1, times 17, the low
// byte of that.
BYTE FilterMaskByteOf(LONG mask);

// CompressArg of a JPEG colour window from the CompressionSubSamping value:
// 3 (4:4:4) for 1, 2 (4:2:2) for 2, 1 otherwise.
BYTE ColourSamplingOf(LONG subSampling);

// The ADF byte from the source and the Filters value: 0x40 for a flatbed,
// 0xC0 otherwise; a colour window 0x60 / 0xE0 and no channel bits; gray and
// line art add the dropped channel: "Red" 0x08, "Green" 0x10, "Blue" 0x18,
// anything else 0x30.
BYTE DropOutOf(bool flatbed, bool colour, std::u16string_view filter);

// ImageComp from the stream's BitDepth: 24 gives colour, 8 gray, anything
// else line art.
BYTE ImageCompOf(LONG bitDepth);
