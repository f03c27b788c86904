/*
 * Reads the pixel format, bit depth and frame of the stream item on which the caller has placed
 * the store, and turns the first missing or unusable value into a failure text. Bit depth and
 * frame are read on the stream item itself; the context then steps down to its Format child for
 * the rest and moves back up even when one of those reads fails. The output struct is filled as
 * the reads go, so after a failure it can hold new values beside its defaults.
 */
#include "driver/scan/metadata_stream_format.h"

#include "driver/settings/settings_number_text.h"
#include "driver/settings/store_text.h"

namespace {

constexpr WCHAR kFormatFailed[] = u"GenerateMetaData failed because ";

// The current value of an Enum setting below the context.
bool ReadCurrent(MSXML6StoreBSTR& store, const std::u16string& name, std::u16string& value, std::u16string& failure)
{
    const std::u16string path = name + u"/Enum/Value[@IsCurrent=\"true\"]";
    if (ReadString(store, path.c_str(), value)) return true;
    failure = kFormatFailed + (u"GetString(" + path + u") failed");
    return false;
}

bool ReadFormatNumber(MSXML6StoreBSTR& store, const WCHAR* path, LONG& value, std::u16string& failure)
{
    std::u16string text;
    if (ReadString(store, path, text)) {
        // Only the presence of the text decides success. The range is left to the caller, which
        // checks the alignment but takes the frame edges as they come.
        value = ReadDecimalInteger(text);
        return true;
    }
    failure = kFormatFailed + (u"GetInt(" + std::u16string(path) + u") failed");
    return false;
}

}  // namespace

bool ReadStreamFormat(MSXML6StoreBSTR& current, StreamFormat& format, std::u16string& failure)
{
    std::u16string bitDepth;
    // A bit depth below 1 fails here because the metadata writers divide by it to get the width in
    // pixels.
    if (!ReadAttribute(current, u"BitDepth", bitDepth) || (format.bitDepth = ReadDecimalInteger(bitDepth)) < 1) {
        failure = kFormatFailed + std::u16string(u"GetAttributeInt(kBITDEPTH) failed");
        return false;
    }
    if (!ReadFormatNumber(current, u"Frame/Left", format.frameLeft, failure) ||
        !ReadFormatNumber(current, u"Frame/Top", format.frameTop, failure))
        return false;

    if (!current.SetContext(u"Format")) {
        failure = kFormatFailed + std::u16string(u"SetContext(Format) failed");
        return false;
    }
    bool read = ReadCurrent(current, u"Pixels", format.pixels, failure);
    // For "SingleChannel" the interleave is not looked up, so the optional stays as the caller
    // passed it.
    if (read && format.pixels != u"SingleChannel") {
        std::u16string interleave;
        read = ReadCurrent(current, u"Interleaves", interleave, failure);
        format.interleave = interleave;
    }
    const WCHAR* alignmentPath = u"Alignments/Range/Value";
    if (read) {
        read = ReadFormatNumber(current, alignmentPath, format.alignment, failure);
        if (read && format.alignment < 1) {
            failure = kFormatFailed + (u"GetInt(" + std::u16string(alignmentPath) + u") failed");
            read = false;
        }
    }
    // The chain stops at the first missing value, so the failure text names that one and no later
    // read overwrites it.
    read = read && ReadCurrent(current, u"LineOrders", format.lineOrder, failure) &&
           ReadCurrent(current, u"PixelOrders", format.pixelOrder, failure) &&
           ReadCurrent(current, u"PixelGenders", format.pixelGender, failure) &&
           ReadCurrent(current, u"BitOrders", format.bitOrder, failure);
    // This runs after a failed read too. The text of that read is kept, and only an otherwise good
    // read reports the failed step up.
    if (!current.MoveToParent()) {
        if (read) failure = kFormatFailed + std::u16string(u"SeekParent() failed");
        return false;
    }
    return read;
}
