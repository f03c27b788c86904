#pragma once

// WindowDescriptor: the 147-byte scan-window record the settings object
// fills for each parameter set and the command layer sends with SET WINDOW.
// Bytes 0-64 are the scanner's standard window descriptor, bytes 65-146 the
// engine's vendor extension. Like the command layer's other records it is
// kept as its bytes with every multi-byte field little-endian (host order,
// engine_host_block.h), and read and written only through the field
// descriptors below, so fields at odd offsets (HalftoneNum at 27, PixelNum
// at 45) are as safe as any other:
//
//     window.Set(WindowField::HalftoneNum, 127);     // bytes 27, 28 = 0x7F, 0x00
//     window.Get(WindowField::XRes)
//
// Lengths and positions are in 1/1200 inch. The two generations of SET
// WINDOW send the record differently (set_window_data.h, window_data_new.h).
#include <cstdint>

#include "driver/device/engine_host_block.h"

struct WindowDescriptor : HostOrderBlock<147> {
    bool operator==(const WindowDescriptor&) const = default;
};
static_assert(sizeof(WindowDescriptor) == 147);

namespace WindowField {
inline constexpr ByteField Identify{0};
inline constexpr ByteField Reserved{1};
inline constexpr WordField XRes{2};  // dots per inch
inline constexpr WordField YRes{4};
inline constexpr DWordField XStart{6};
inline constexpr DWordField YStart{10};
inline constexpr DWordField Width{14};
inline constexpr DWordField Length{18};  // per side for duplex
inline constexpr ByteField Brightness{22};
inline constexpr ByteField Threshold{23};
inline constexpr ByteField Contrast{24};
inline constexpr ByteField ImageComp{25};
inline constexpr ByteField BitsPerChannel{26};
inline constexpr WordField HalftoneNum{27};
inline constexpr ByteField RIF{29};
inline constexpr WordField BitOrder{30};
inline constexpr ByteField CompressType{32};
inline constexpr ByteField CompressArg{33};
inline constexpr WordField wPaperLength{34};
inline constexpr ByteField FixedLengthMark{36};  // first byte of Reserved2
inline constexpr BytesField Reserved2{36, 4};
inline constexpr ByteField PaperModes{39};  // last byte of Reserved2
inline constexpr ByteField VendorSP{40};
inline constexpr ByteField VSPLength{41};
inline constexpr ByteField ADF{42};
inline constexpr ByteField Highlight{43};
inline constexpr ByteField Shadow{44};
inline constexpr WordField PixelNum{45};  // bytes per line, low 16 bits
inline constexpr WordField LineNum{47};   // lines, low 16 bits (both sides for duplex)
inline constexpr ByteField UseTrans{49};
inline constexpr ByteField IRExposureFactor{50};
inline constexpr WordField RExposure{51};
inline constexpr WordField GExposure{53};
inline constexpr WordField BExposure{55};
inline constexpr ByteField SetCapEx1{57};
inline constexpr ByteField AutofocusLinesPerSteps{58};
inline constexpr ByteField HiBytePixelNum{59};
inline constexpr ByteField HiByteLineNum{60};
inline constexpr ByteField BackgroundLines{61};
inline constexpr ByteField PagesPerJob{62};
inline constexpr ByteField MFDenable{63};
inline constexpr ByteField MFDlevel{64};
// The vendor extension.
inline constexpr ByteField JPEGQuality{65};
inline constexpr ByteField BlurFilter{78};
inline constexpr ByteField SharpenFilter{79};
inline constexpr ByteField BackgroundRemoval{80};
inline constexpr ByteField BlankPageThreshold{81};
inline constexpr ByteField TextEnhancement{85};
inline constexpr ByteField AutoRotation{86};
inline constexpr ByteField CropDeskew{87};
inline constexpr ByteField Rotation{96};
inline constexpr ByteField MoireReduction{109};
inline constexpr DWordField PaperHandlingFlags{139};
inline constexpr DWordField RequestedLines{143};  // at YRes; 0 when the length is open
}  // namespace WindowField

// Values and bits of the fields.
namespace WindowValue {
// ImageComp
inline constexpr std::uint8_t kLineArt = 0;
inline constexpr std::uint8_t kDitheredLineArt = 1;
inline constexpr std::uint8_t kGray = 2;
inline constexpr std::uint8_t kColour = 5;
// CompressType
inline constexpr std::uint8_t kNoCompression = 0;
inline constexpr std::uint8_t kJPEG = 2;
inline constexpr std::uint8_t kJPEGFixedLength = 3;
// SetCapEx1
inline constexpr std::uint8_t kContinuousFeeding = 0x80;
inline constexpr std::uint8_t kDoubleFeedActionNone = 0x40;
inline constexpr std::uint8_t kDuplex = 0x10;
inline constexpr std::uint8_t kBackSideOnly = 0x08;
// MFDenable
inline constexpr std::uint8_t kDoubleFeedDetection = 0x10;
inline constexpr std::uint8_t kStopAndContinue = 0x08;
// PaperModes (byte 39)
inline constexpr std::uint8_t kLongDocumentMode = 0x20;
inline constexpr std::uint8_t kPaperWeight = 0x08;
// UseTrans
inline constexpr std::uint8_t kFragilePaper = 0x40;
// RIF
inline constexpr std::uint8_t kRIFDefault = 0x03;
inline constexpr std::uint8_t kInverted = 0x80;
// ADF: the source and the dropped colour
inline constexpr std::uint8_t kSheetFeeder = 0x80;
// PaperHandlingFlags
inline constexpr std::uint32_t kLongLengthEnabled = 0x01;
inline constexpr std::uint32_t kCarrierSheet = 0x10;
inline constexpr std::uint32_t kCatchPageOnExit = 0x20;
inline constexpr std::uint32_t kStopAfterPageLength = 0x40;
inline constexpr std::uint32_t kDoNotRewindAfterStop = 0x80;
}  // namespace WindowValue

// The byte count per line (PixelNum with HiBytePixelNum) and the line count
// (LineNum with HiByteLineNum), 24 bits each; the setters keep the low 24
// bits of the value.
std::uint32_t BytesPerLineOf(const WindowDescriptor& window);
void SetBytesPerLine(WindowDescriptor& window, std::uint32_t bytes);
std::uint32_t LineCountOf(const WindowDescriptor& window);
void SetLineCount(WindowDescriptor& window, std::uint32_t lines);

// The window scans both sides of the sheet.
inline bool IsDuplexWindow(const WindowDescriptor& window)
{
    return (window.Get(WindowField::SetCapEx1) & WindowValue::kDuplex) != 0;
}

// The window asks for JPEG data.
inline bool IsJPEGWindow(const WindowDescriptor& window)
{
    return window.Get(WindowField::CompressType) != WindowValue::kNoCompression;
}

// The window every conversion starts from: all zero but VendorSP 0xFF and
// VSPLength, the low byte of the settings object's vendor-specific length.
WindowDescriptor WindowTemplate(std::uint32_t vendorSpecificLength);
