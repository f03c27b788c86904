/*
 * Builds the 96-byte wire block from a scan window. BuildWindowDataNew copies the plain fields and
 * calls one small helper for each value that has to be recoded, such as the image kind, the source
 * or the packed option bytes. The window is only read; bytes of the block that are not written
 * keep their initial zero. The writes are independent of each other except byte 66, which looks at
 * byte 62 and must come after it.
 */
#include "driver/device/window_data_new.h"

#include "driver/common/byte_order.h"

namespace {

using namespace WindowField;
using namespace WindowValue;

constexpr std::uint8_t kDropOutConflict = 0x30;

// Bytes 27-30: the line width as the engine counts it for the image kind.
std::uint32_t LineWidthUnits(std::uint8_t imageComp, std::uint32_t bytesPerLine)
{
    // A line of 1275 bytes is 10200 units in line art, 1275 in gray and 425 in colour, where three
    // bytes make one unit. Other kinds yield 0.
    switch (imageComp) {
    case kLineArt:
    case kDitheredLineArt: return bytesPerLine * 8;
    case kGray: return bytesPerLine;
    case kColour: return bytesPerLine / 3;
    default: return 0;
    }
}

// Bytes 39-42: the image kind's code.
std::uint32_t ImageKindCode(std::uint8_t imageComp, std::uint16_t halftoneNum)
{
    switch (imageComp) {
    case kLineArt: return 1;
    // The whole 16-bit halftone number is tested here, although the block carries only its low
    // byte.
    case kDitheredLineArt: return halftoneNum != 0 ? 2 : 4;
    case kGray: return 16;
    case kColour: return 128;
    default: return 0;
    }
}

// Code 3 covers kJPEG and also any value without a case, so only kNoCompression gives 0.
std::uint8_t CompressionCode(std::uint8_t compressType)
{
    switch (compressType) {
    case kNoCompression: return 0;
    case kJPEGFixedLength: return 4;
    default: return 3;
    }
}

// F0: the first byte of the paper-handling flags (descriptor byte 139), the
// flags' low byte.
std::uint8_t FirstPaperFlags(const WindowDescriptor& window)
{
    return static_cast<std::uint8_t>(window.Get(PaperHandlingFlags) & 0xFF);
}

// Each term adds a bit of its own, so the sums cannot carry. MFDenable 0x18 with SetCapEx1 0 gives
// 0x10 + 8 + 4 = 0x1C; with kDoubleFeedActionNone set the 8 is left out and the result is 0x14.
std::uint8_t DoubleFeedByte(const WindowDescriptor& window, const WindowDataNewFlags& flags)
{
    const std::uint8_t mfd = window.Get(MFDenable);
    const std::uint8_t capabilities = window.Get(SetCapEx1);
    unsigned value = mfd & kDoubleFeedDetection;
    if ((mfd & kDoubleFeedDetection) != 0) {
        if ((capabilities & kDoubleFeedActionNone) == 0) value += 8;
        if ((mfd & kStopAndContinue) != 0) value += 4;
    } else if ((capabilities & 0x04) != 0) {
        // Capability bit 0x04 has an effect only while detection is off.
        value += 1;
    }
    if (flags.abilityFlag1) value += mfd & 0x02;
    return static_cast<std::uint8_t>(value);
}

// Multiplying by 16 moves the low half of the paper flags into the high half of the byte, and the
// final cast drops what lies above. Flags 0x21 with MFDenable bit 0x02 set give (4 + 0x21) * 16 =
// 0x250, sent as 0x50.
std::uint8_t PaperControlByte(const WindowDescriptor& window)
{
    const unsigned f0 = FirstPaperFlags(window);
    unsigned value = ((window.Get(MFDenable) & 0x02u) * 2 + f0) * 16;
    if ((window.Get(PaperModes) & kLongDocumentMode) != 0) value += 0x10;
    if ((window.Get(SetCapEx1) & kContinuousFeeding) != 0) value += 1;
    return static_cast<std::uint8_t>(value);
}

// The flags change position on the way: 0x40 becomes 0x10, 0x10 becomes 0x80 and 0x20 stays. Flags
// 0x50 thus give 0x90.
std::uint8_t PaperStopByte(const WindowDescriptor& window)
{
    const std::uint8_t f0 = FirstPaperFlags(window);
    std::uint8_t value = 0;
    if ((f0 & 0x40) != 0) value |= 0x10;
    if ((f0 & 0x10) != 0) value |= 0x80;
    if ((f0 & 0x20) != 0) value |= 0x20;
    return value;
}

std::uint8_t ImageOptionsByte(const WindowDescriptor& window)
{
    unsigned value = 0;
    if ((window.Get(UseTrans) & kFragilePaper) != 0) value += 0x20;
    // The shift brings ADF bits 0x08 and 0x10 to 0x02 and 0x04. ADF 0x90 gives 0x24 & 6 = 4, while
    // 0xB0 is first cleaned to 0x80 and gives 0. Cleaning here makes the result the same whether
    // or not the caller cleaned its window.
    value += (CleanedDropOut(window.Get(ADF)) >> 2) & 6;
    if ((window.Get(RIF) & kInverted) != 0) value += 1;
    return static_cast<std::uint8_t>(value);
}

// Zero stands for a setting that was not made and is sent as 128; other values, even 1, pass
// unchanged.
std::uint8_t OrMidpoint(std::uint8_t value) { return value != 0 ? value : 128; }

}  // namespace

std::uint8_t CleanedDropOut(std::uint8_t adf)
{
    // The comparison with the full mask requires both bits: 0xB0 becomes 0x80, but 0x90 and 0xA0
    // stay as they are.
    if ((adf & kDropOutConflict) == kDropOutConflict) return static_cast<std::uint8_t>(adf & ~kDropOutConflict);
    return adf;
}

void ClearConflictingDropOut(WindowDescriptor& window) { window.Set(ADF, CleanedDropOut(window.Get(ADF))); }

std::uint16_t WindowSourceCode(const WindowDescriptor& window)
{
    if ((window.Get(ADF) & kSheetFeeder) == 0) return 0;
    const std::uint8_t capabilities = window.Get(SetCapEx1);
    // Duplex is tested before back side, so a window with both bits set, SetCapEx1 0x18, gives 4.
    if ((capabilities & kDuplex) != 0) return 4;
    if ((capabilities & kBackSideOnly) != 0) return 5;
    return 1;
}

WindowDataNew BuildWindowDataNew(const WindowDescriptor& window, const WindowDataNewFlags& flags)
{
    WindowDataNew block;
    std::uint8_t* out = block.bytes.data();
    const std::uint32_t bytesPerLine = BytesPerLineOf(window);
    const std::uint8_t imageComp = window.Get(ImageComp);

    out[2] = 2;
    // The block states its own size, 96, as the bytes 0x00 0x60.
    StoreBE16(out + 3, static_cast<std::uint16_t>(block.bytes.size()));
    StoreBE16(out + 5, 1200);
    StoreBE32(out + 7, window.Get(XStart));
    StoreBE32(out + 11, window.Get(YStart));
    StoreBE32(out + 15, window.Get(Width));
    StoreBE32(out + 19, window.Get(Length));
    StoreBE16(out + 23, window.Get(XRes));
    StoreBE16(out + 25, window.Get(YRes));
    StoreBE32(out + 27, LineWidthUnits(imageComp, bytesPerLine));
    StoreBE32(out + 31, LineCountOf(window));
    StoreBE32(out + 35, bytesPerLine);
    StoreBE32(out + 39, ImageKindCode(imageComp, window.Get(HalftoneNum)));
    StoreBE16(out + 43, WindowSourceCode(window));
    out[45] = CompressionCode(window.Get(CompressType));
    out[46] = window.Get(CompressArg);
    out[47] = window.Get(JPEGQuality);
    out[50] = OrMidpoint(window.Get(Contrast));
    out[51] = OrMidpoint(window.Get(Brightness));
    out[52] = static_cast<std::uint8_t>(window.Get(HalftoneNum));
    out[53] = window.Get(Highlight);
    out[54] = window.Get(Shadow);
    out[55] = ImageOptionsByte(window);
    out[56] = window.Get(Threshold);
    // PagesPerJob is a single byte in the window, so the high byte of this field is always 0.
    StoreBE16(out + 57, window.Get(PagesPerJob));
    out[59] = window.Get(BackgroundLines);
    out[62] = DoubleFeedByte(window, flags);
    out[63] = PaperControlByte(window);
    out[64] = PaperStopByte(window);
    // Reads byte 62 as finished above: 0x80 needs both the ability flag and the double-feed
    // detection bit 0x10.
    out[66] = flags.abilityFlag7 && (out[62] & 0x10) != 0 ? 0x80 : 0;
    return block;
}
