/*
 * Fills separate parts of a metadata document that already holds the template, with paths relative
 * to the root element. A failed set stops its part with false and a text in failure. Values set
 * before it stay in the store, so after a false return the document may be half filled.
 */
#include "driver/scan/metadata_sections.h"

#include "driver/scan/metadata_document.h"
#include "driver/settings/store_text.h"

namespace {

constexpr WCHAR kSectionFailed[] = u"GenerateMetaData failed because ";

// Returns false so that a section can store the text and leave in one statement.
bool Failed(std::u16string& failure, const WCHAR* what)
{
    failure = kSectionFailed + std::u16string(what);
    return false;
}

// A frame edge in 1/1000 inch as pixels or lines at the resolution.
int EdgeAt(LONG thousandths, WORD resolution)
{
    // The product is taken in 64 bits, and the division drops the fraction toward zero: 8500 at
    // 300 gives 2550, 333 at 200 gives 66.
    return static_cast<int>(std::int64_t{thousandths} * resolution / 1000);
}

}  // namespace

bool WriteEstimates(MSXML6StoreBSTR& metadata, DWORD expected, DWORD bytesPerLine, std::u16string& failure)
{
    // The size is widened before the multiplication: 200000 lines of 25500 bytes make 5100000000,
    // more than a DWORD holds.
    if (!SetNumber(metadata, u"EstimateLength", expected) ||
        !SetNumber(metadata, u"EstimateImageSize", std::uint64_t{expected} * bytesPerLine))
        return Failed(failure, u"SetInt(EstimateLength) failed");
    return true;
}

bool WriteResolutions(MSXML6StoreBSTR& metadata, const WindowDescriptor& window, std::u16string& failure)
{
    if (!SetNumber(metadata, u"Resolutions/X", window.Get(WindowField::XRes)))
        return Failed(failure, u"SetInt(Resolutions/X) failed");
    if (!SetNumber(metadata, u"Resolutions/Y", window.Get(WindowField::YRes)))
        return Failed(failure, u"SetInt(Resolutions/Y) failed");
    return true;
}

bool WriteStreamFormat(MSXML6StoreBSTR& metadata, const StreamFormat& format, std::u16string& failure)
{
    if (!metadata.SetString(u"Format/Pixels", format.pixels.c_str()))
        return Failed(failure, u"SetString(Pixels) failed");
    // Without an interleave value the node keeps what the document already has there.
    if (format.interleave && !metadata.SetString(u"Format/Interleave", format.interleave->c_str()))
        return Failed(failure, u"SetString(Interleave) failed");
    if (!SetNumber(metadata, u"Format/Alignment", static_cast<DWORD>(format.alignment)))
        return Failed(failure, u"SetInt(Alignment) failed");
    if (!metadata.SetString(u"Format/LineOrder", format.lineOrder.c_str()))
        return Failed(failure, u"SetString(LineOrder) failed");
    if (!metadata.SetString(u"Format/PixelOrder", format.pixelOrder.c_str()))
        return Failed(failure, u"SetString(PixelOrder) failed");
    if (!metadata.SetString(u"Format/PixelGender", format.pixelGender.c_str()))
        return Failed(failure, u"SetString(PixelGender) failed");
    if (!metadata.SetString(u"Format/BitOrder", format.bitOrder.c_str()))
        return Failed(failure, u"SetString(BitOrder) failed");
    if (!SetNumber(metadata, u"Format/BitsPerPixel", static_cast<DWORD>(format.bitDepth)))
        return Failed(failure, u"SetInt(BitsPerPixel) failed");
    return true;
}

bool WriteCompressionAndFormat(MSXML6StoreBSTR& metadata, bool jpeg, DWORD lineOffset, const StreamFormat& format,
                               std::u16string& failure)
{
    // Compressed data has no fixed number of bytes per line, so no offset from line to line
    // applies.
    if (!SetNumber(metadata, u"Address/LineOffset", jpeg ? 0 : lineOffset))
        return Failed(failure, u"SetInt(LineOffset) failed");
    if (!metadata.SetString(u"Format/Compression", jpeg ? u"JPG" : u"None"))
        return Failed(failure, u"SetString(Compression) failed");
    return WriteStreamFormat(metadata, format, failure);
}

bool WriteFrameOffsets(MSXML6StoreBSTR& metadata, const WindowDescriptor& window, const StreamFormat& format,
                       std::u16string& failure)
{
    // SetInt is used because a frame edge can be negative, and the unsigned parameter of SetNumber
    // would turn -75 into a huge number.
    if (!metadata.SetInt(u"ImageDimensions/Left", EdgeAt(format.frameLeft, window.Get(WindowField::XRes))))
        return Failed(failure, u"SetInt(Left) failed");
    if (!metadata.SetInt(u"ImageDimensions/Top", EdgeAt(format.frameTop, window.Get(WindowField::YRes))))
        return Failed(failure, u"SetInt(Top) failed");
    return true;
}

bool WriteGammaApplied(MSXML6StoreBSTR& metadata, MSXML6StoreBSTR& current, std::u16string& failure)
{
    std::u16string value;
    // A setting that cannot be read counts like one that is not On: GammaApplied stays as it is
    // and the section succeeds.
    if (!ReadString(current, u"/*/UseVRSGammaTable/Enum/Value[@IsCurrent=\"true\"]", value) || value != u"On")
        return true;
    // SetContext moves the context off the root, so both outcomes seek back to it; the relative
    // paths of later sections depend on that.
    if (!metadata.SetContext(u"GammaApplied") || !metadata.SetTextInt(1)) {
        metadata.SeekRootNode();
        failure = kSectionFailed + std::u16string(u"SetContext GammaApplied failed  ");
        return false;
    }
    return metadata.SeekRootNode();
}
