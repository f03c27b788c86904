// The metadata document of a chunk of block-interleaved duplex data, which
// carries lines of both sides; both sides' lines are counted on the front.
#include "driver/pyr_engine_lld.h"
#include "driver/scan/metadata_document.h"
#include "driver/scan/metadata_sections.h"
#include "driver/scan/metadata_window_values.h"
#include "driver/settings/store_text.h"
#include "driver/settings/xpath_literal.h"

namespace {

constexpr WCHAR kBothSidesFailed[] = u"GenerateMetaData failed because ";

// The IDs of the set image source of one side and of its set stream; the
// context is left on that stream.
bool SelectSideStream(MSXML6StoreBSTR& current, XmlStoreContext* documentSource, const WCHAR* side,
                      std::u16string& imageSourceID, std::u16string& streamID, std::u16string& failure)
{
    // An earlier call leaves the context on a stream. Going back to the document source first is
    // needed because the image source path searches only below the context.
    current.RestoreContext(documentSource);
    const std::u16string imageSource =
        u".//Item[@Name=\"ImageSource\"][@Type=" + XPathLiteral(side) + u"][@IsSet=\"true\"]";
    const std::u16string stream = u".//Item[@Name=\"Stream\"][@IsSet=\"true\"]";
    // A missing item and an item without an ID share one failure text, since neither gives the
    // document anything to name the source by.
    if (!current.SetContext(imageSource.c_str()) || !ReadAttribute(current, u"ID", imageSourceID)) {
        failure = kBothSidesFailed + (u"SetContext(" + imageSource + u") failed");
        return false;
    }
    // The search runs below the image source just selected, so a set stream of the other side
    // cannot match.
    if (!current.SetContext(stream.c_str()) || !ReadAttribute(current, u"ID", streamID)) {
        failure = kBothSidesFailed + (u"SetContext(" + stream + u") failed");
        return false;
    }
    return true;
}

}  // namespace

// The counterpart of GenerateMetaData for chunks that hold both sides. GenerateMetaData passes
// only duplex chunks that are not JPEG. It fills the same template, but names an image source and
// a stream for each side, and it writes no double feed or blank page entries. The out string is
// null until the whole document has been built.
bool CPYREngineLLD::GenerateMetaDataBothSides(CScannerSettings_Engine& settings, const ChunkMetadata& chunk,
                                              BSTR* pstrMetaData)
{
    if (pstrMetaData == nullptr) return false;
    *pstrMetaData = nullptr;
    const WindowDescriptor& window = chunk.window;
    const bool jpeg = IsJPEGWindow(window);

    std::u16string failure;
    auto fail = [&](const std::u16string& text) {
        LOG_ERROR_MSG(u"%s", text.c_str());
        return false;
    };
    auto failed = [&](const WCHAR* what) { return fail(kBothSidesFailed + std::u16string(what)); };

    MSXML6StoreBSTR metadata;
    if (!LoadMetadataTemplate(metadata, failure)) return fail(failure);
    // The stored current settings as they are: no ConvertToBWThreshold here.
    BSTR currentText = settings.GetCurrent();
    MSXML6StoreBSTR current;
    // The null test comes first, so a missing text is never parsed and ends in the same failure as
    // a text that does not parse.
    const bool parsed = currentText != nullptr && current.ParseXML(currentText);
    // SysFreeString accepts null, so one call before the test covers both outcomes.
    SysFreeString(currentText);
    if (!parsed) return failed(u"ParseXML(strCurrenSet) failed");

    // The window counts the lines of both sides, so 6600 lines are estimated as 3300 for each
    // side.
    const DWORD expected = LineCountOf(window) / 2;
    if (!WriteEstimates(metadata, expected, chunk.bytesPerLine, failure)) return fail(failure);
    // As in the single-side document, a page number that cannot be written is logged and does not
    // stop the work.
    if (!SetNumber(metadata, u"Address/Page", chunk.pageNumber)) {
        LOG_ERROR_MSG(u"%s", (kBothSidesFailed + std::u16string(u"SetInt(Image) failed")).c_str());
    }
    if (!SetNumber(metadata, u"Address/Image", chunk.imageNumber)) return failed(u"SetInt(Image) failed");
    if (!metadata.SetString(u"Address/Side", u"Both")) return failed(u"SetString(Side) failed");
    if (!SetNumber(metadata, u"Address/NumberOfLines", chunk.lines)) return failed(u"SetInt(NumberOfLines) failed");
    // The count covers lines of both sides, as does the chunk's own line count, so offset and
    // length are in the same unit.
    const DWORD lineOffset = chunk.linesBefore;
    if (!metadata.SetString(u"Address/ScanMode", u"Duplex")) return failed(u"SetString(ScanMode) failed");
    const bool overScan = IsOverScan(window, settings.InquiryData(), settings.TruncationInUse().first);
    if (!metadata.SetString(u"Address/OverScan", overScan ? u"On" : u"Off"))
        return failed(u"SetString(OverScan) failed");
    // Kept in a variable because the width below depends on it too.
    const bool crop = IsCropWindow(window);
    metadata.SetString(u"Address/Crop", crop ? u"On" : u"Off");
    const DWORD bytesPerLine = ReportedBytesPerLine(chunk);
    if (!SetNumber(metadata, u"Format/BytesPerLine", bytesPerLine)) return failed(u"SetInt(BytesPerLine) failed");
    if (!WriteResolutions(metadata, window, failure)) return fail(failure);

    // Both sides' image sources and streams in the DocumentSource in use.
    if (!current.SeekRootNode()) return failed(u"SeekRootNode() failed");
    // The search covers the whole document, so it does not matter where below the root the item
    // lies.
    const std::u16string documentSource =
        u"//Item[@Name=\"DocumentSource\"][@ID=" + XPathLiteral(chunk.documentSourceID) + u"]";
    std::u16string documentSourceID;
    if (!current.SetContext(documentSource.c_str()) || !ReadAttribute(current, u"ID", documentSourceID))
        return fail(kBothSidesFailed + (u"SetContext(" + documentSource + u") failed"));
    // Both side searches start from this saved position. It belongs to this method and has to be
    // given back with FreeContext.
    XmlStoreContext* sourcePosition = current.SaveContext();
    std::u16string backImage, backStream, frontImage, frontStream;
    // Back is selected first and Front last, so the context ends on the front stream. The format
    // and gamma steps read from there; with the order swapped they would describe the back side.
    const bool sides = SelectSideStream(current, sourcePosition, u"Back", backImage, backStream, failure) &&
                       SelectSideStream(current, sourcePosition, u"Front", frontImage, frontStream, failure);
    // Freed before the result is tested, so a failed selection releases the position as well.
    current.FreeContext(sourcePosition);
    if (!sides) return fail(failure);
    if (!metadata.SetString(u"Address/DocumentSource", documentSourceID.c_str()))
        return failed(u"SetString(DocumentSource) failed");
    // No single image source fits a chunk of both sides, so the plain entry is left empty and each
    // side's ID goes into its own entry. The stream entries below follow the same pattern.
    if (!metadata.SetString(u"Address/ImageSource", u"") ||
        !metadata.SetString(u"Address/ImageSourceFrontSide", frontImage.c_str()) ||
        !metadata.SetString(u"Address/ImageSourceBackSide", backImage.c_str()))
        return failed(u"SetString(ImageSource) failed");
    if (!metadata.SetString(u"Address/Stream", u"") ||
        !metadata.SetString(u"Address/StreamFrontSide", frontStream.c_str()) ||
        !metadata.SetString(u"Address/StreamBackSide", backStream.c_str()))
        return failed(u"SetString(Stream) failed");
    if (!SetNumber(metadata, u"Address/ImageFromTheStream", ImageFromTheStream(chunk)))
        return failed(u"SetInt(ImageInTheStream) failed");

    // The format is the front stream's (the context is on it).
    StreamFormat format;
    // Needs the context on the front stream and leaves it there. It also rejects a bit depth below
    // 1, which the width calculation divides by.
    if (!ReadStreamFormat(current, format, failure)) return fail(failure);

    // At the end: the lines of one side, and the bytes both sides made.
    const DWORD length = !chunk.endOfImage ? 0 : jpeg ? chunk.engineLines : chunk.sideLines / 2;
    // At the end of an image that is not JPEG, 6600 counted lines give a length of 3300. Until
    // then the length is 0.
    if (!SetNumber(metadata, u"ImageDimensions/Length", length)) return failed(u"SetInt(Length) failed");
    // No added lines are worked out here; that value exists only for fixed-length JPEG in the
    // single-side document.
    SetNumber(metadata, u"ImageDimensions/AddLines", 0);
    if (!SetNumber(metadata, u"ImageSize", chunk.endOfImage ? chunk.sideBytes : 0))
        return failed(u"SetInt(ImageSize) failed");

    if (!WriteCompressionAndFormat(metadata, jpeg, lineOffset, format, failure)) return fail(failure);
    // A cropped or JPEG image takes the engine's width. Otherwise the width follows from the line:
    // 2550 bytes at 8 bits give 20400 / 8 = 2550 pixels. The 64-bit product cannot overflow.
    const std::uint64_t width = jpeg || crop ? chunk.engineWidth
                                             : std::uint64_t{bytesPerLine} * 8 / static_cast<DWORD>(format.bitDepth);
    if (!SetNumber(metadata, u"ImageDimensions/Width", width)) return failed(u"SetInt(Width) failed");
    if (!WriteFrameOffsets(metadata, window, format, failure)) return fail(failure);
    // Offset and size count the lines of both sides at the reported line width: 256 lines before
    // this chunk at 2550 bytes put it at byte 652800. Both products are formed in 64 bits.
    SetNumber(metadata, u"Address/ByteOffset", std::uint64_t{lineOffset} * bytesPerLine);
    SetNumber(metadata, u"Address/NumberOfBytes", std::uint64_t{chunk.lines} * bytesPerLine);
    // Reads from current, whose context is still on the front stream.
    if (!WriteGammaApplied(metadata, current, failure)) return fail(failure);

    // A null text ends the call with the out string still null.
    BSTR text = MetadataText(metadata);
    if (text == nullptr) return false;
    *pstrMetaData = text;
    return true;
}
