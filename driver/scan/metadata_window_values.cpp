/*
 * Derives reported values of a metadata document from the scan window and the chunk's read state,
 * without changing either. The rotation and crop tests come first, since the expected lines, the
 * bytes per line and the image length branch on them. The engine's own width and line count matter
 * only once the image has ended, as they replace the window's figures there.
 */
#include "driver/scan/metadata_window_values.h"

namespace {

constexpr BYTE kRotatedBit = 0x01;  // byte 96: 90 or 270 degrees

}  // namespace

bool IsRotatedWindow(const WindowDescriptor& window) { return (window.Get(WindowField::Rotation) & kRotatedBit) != 0; }

bool IsCropWindow(const WindowDescriptor& window)
{
    return window.Get(WindowField::CropDeskew) != 0 || IsRotatedWindow(window);
}

DWORD ExpectedImageLines(const WindowDescriptor& window)
{
    if (!IsRotatedWindow(window)) {
        // A duplex window counts both sides: 6600 lines make 3300 for one side.
        const DWORD lines = LineCountOf(window);
        return IsDuplexWindow(window) ? lines / 2 : lines;
    }
    // Rotation swaps the axes, so the pixels across a line become the lines expected: 7650 colour
    // bytes give 2550.
    const DWORD bytes = BytesPerLineOf(window);
    switch (window.Get(WindowField::ImageComp)) {
    case WindowValue::kColour: return bytes / 3;
    case WindowValue::kLineArt: return bytes * 8;
    default: return bytes;
    }
}

DWORD ReportedBytesPerLine(const ChunkMetadata& chunk)
{
    const DWORD a = chunk.engineWidth;
    // An engine width of 0 means there is no cropped width to report, so the page's own value
    // stands.
    if (!chunk.endOfImage || !IsCropWindow(chunk.window) || a == 0) return chunk.bytesPerLine;
    switch (chunk.window.Get(WindowField::ImageComp)) {
    case WindowValue::kGray: return a;
    case WindowValue::kColour: return a * 3;
    case WindowValue::kLineArt:
    // Eight pixels share a byte and the last byte may be partly filled: 2550 pixels give 2557 / 8
    // = 319 bytes.
    case WindowValue::kDitheredLineArt: return (a + 7) / 8;
    default: return chunk.bytesPerLine;
    }
}

const WCHAR* SideWord(bool backSide) { return backSide ? u"Back" : u"Front"; }

const WCHAR* ReportedSide(const ChunkMetadata& chunk, bool twoSourceTypes)
{
    const bool invert = chunk.sheetNumber == 1 && chunk.pathSheetSeen && IsDuplexWindow(chunk.window) &&
                        !twoSourceTypes;
    return SideWord(invert ? !chunk.backSide : chunk.backSide);
}

bool IsOverScan(const WindowDescriptor& window, const EngineInquiryData& inquiry, LONG firstTruncation)
{
    return (inquiry.Get(InquiryField::AbilityEx5) & 0x04) != 0 && firstTruncation != 0 &&
           (window.Get(WindowField::ADF) & WindowValue::kSheetFeeder) != 0;
}

DWORD ImageFromTheStream(const ChunkMetadata& chunk)
{
    if (chunk.documentSourceID != u"ADF") return chunk.sheetNumber;
    // The comparison keeps the unsigned subtraction from wrapping: sheet 5 after 2 special sheets
    // is 3, while sheet 2 gives 0.
    return chunk.sheetNumber > chunk.specialSheetCount ? chunk.sheetNumber - chunk.specialSheetCount : 0;
}

ImageEndValues ImageEndValuesOf(const ChunkMetadata& chunk, DWORD expectedLines)
{
    ImageEndValues values;
    if (!chunk.endOfImage) return values;
    const DWORD b = chunk.engineLines;
    values.size = chunk.sideBytes;
    // JPEG takes the engine's line count even when it is 0; a cropped image that is not JPEG takes
    // it only when it is not 0.
    if (!IsJPEGWindow(chunk.window) && !(IsCropWindow(chunk.window) && b != 0)) {
        values.length = chunk.trailingDetection ? chunk.contentLines : chunk.sideLines;
        return values;
    }
    values.length = b;
    // Only fixed-length JPEG reports added lines: 3300 expected and 3200 from the engine give 100.
    // The comparison also prevents an unsigned wrap.
    if (chunk.window.Get(WindowField::CompressType) == WindowValue::kJPEGFixedLength && b < expectedLines) {
        values.addLines = expectedLines - b;
    }
    return values;
}
