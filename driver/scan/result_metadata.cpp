// The metadata document of one chunk of one side's image.
#include "driver/pyr_engine_lld.h"
#include "driver/scan/metadata_document.h"
#include "driver/scan/metadata_sections.h"
#include "driver/scan/metadata_stream_ids.h"
#include "driver/scan/metadata_window_values.h"
#include "driver/settings/current_node_path.h"
#include "driver/settings/xpath_literal.h"

namespace {

constexpr WCHAR kResultFailed[] = u"GenerateMetaData failed because ";

}  // namespace

// Works with two stores: metadata is the template being filled, and current holds the settings
// from which the stream and its format are read. Each keeps its own context, so the order of calls
// matters: current must stand on the stream in use before its IDs, format and gamma are read. The
// text is handed out only after the last step has succeeded.
bool CPYREngineLLD::GenerateMetaData(CScannerSettings_Engine& settings, const ChunkMetadata& chunk, BSTR* pstrMetaData)
{
    if (pstrMetaData == nullptr) return false;
    *pstrMetaData = nullptr;
    const WindowDescriptor& window = chunk.window;
    const bool jpeg = IsJPEGWindow(window);
    // Block-interleaved duplex data that is not JPEG holds lines of both sides in one chunk, so no
    // single side could describe it. JPEG chunks stay here even when the block interleave flag is
    // set.
    if (IsDuplexWindow(window) && chunk.blockInterleave && !jpeg)
        return GenerateMetaDataBothSides(settings, chunk, pstrMetaData);

    // Every failure below logs its text and leaves the out string null.
    std::u16string failure;
    // Returning false lets a caller log the text and leave in one statement.
    auto fail = [&](const std::u16string& text) {
        LOG_ERROR_MSG(u"%s", text.c_str());
        return false;
    };
    auto failed = [&](const WCHAR* what) { return fail(kResultFailed + std::u16string(what)); };

    MSXML6StoreBSTR metadata;
    if (!LoadMetadataTemplate(metadata, failure)) return fail(failure);

    const WCHAR* side = SideWord(chunk.backSide);
    BSTR currentText = settings.GetCurrent(chunk.documentSourceID.c_str(), side, metadata);
    if (currentText == nullptr) return failed(u"GetCurrent() failed");
    MSXML6StoreBSTR current;
    const bool parsed = current.ParseXML(currentText);
    // The text is freed before the parse result is tested, so the failure path releases it too.
    // From here on only the parsed store is used.
    SysFreeString(currentText);
    if (!parsed) return failed(u"ParseXML(strCurrenSet) failed");
    // The relative paths below, such as Address/Page, start at the context, so it goes back to the
    // root after the store has been lent to GetCurrent.
    metadata.SeekRootNode();

    // Used twice: for the estimates here and, at the end of a fixed-length JPEG image, as the
    // count from which the added lines are worked out.
    const DWORD expected = ExpectedImageLines(window);
    if (!WriteEstimates(metadata, expected, chunk.bytesPerLine, failure)) return fail(failure);

    // A page number that cannot be written is only logged and the document goes on, while a failed
    // image number ends it.
    if (!SetNumber(metadata, u"Address/Page", chunk.pageNumber)) {
        LOG_ERROR_MSG(u"%s", (kResultFailed + std::u16string(u"SetInt(Image) failed")).c_str());
    }
    if (!SetNumber(metadata, u"Address/Image", chunk.imageNumber)) return failed(u"SetInt(Image) failed");
    if (!metadata.SetString(u"Address/Side", ReportedSide(chunk, settings.HasTwoSourceTypes())))
        return failed(u"SetString(Side) failed");
    if (!SetNumber(metadata, u"Address/NumberOfLines", chunk.lines)) return failed(u"SetInt(NumberOfLines) failed");
    // A chunk that the trailing cut shortened still starts where the lines
    // before it ended.
    const DWORD lineOffset = chunk.linesBefore;
    if (!metadata.SetString(u"Address/ScanMode", IsDuplexWindow(window) ? u"Duplex" : u"Simplex"))
        return failed(u"SetString(ScanMode) failed");
    const bool overScan = IsOverScan(window, settings.InquiryData(), settings.TruncationInUse().first);
    if (!metadata.SetString(u"Address/OverScan", overScan ? u"On" : u"Off"))
        return failed(u"SetString(OverScan) failed");
    // The template has no Crop element, and the store adds none for a path.
    metadata.SetString(u"Address/Crop", IsCropWindow(window) ? u"On" : u"Off");

    // Kept for the width further down, so that at the end of a cropped image both values follow
    // the engine's width.
    const DWORD bytesPerLine = ReportedBytesPerLine(chunk);
    if (!SetNumber(metadata, u"Format/BytesPerLine", bytesPerLine)) return failed(u"SetInt(BytesPerLine) failed");
    if (!WriteResolutions(metadata, window, failure)) return fail(failure);

    // The stream in use: the set stream of the side's set image source in the
    // DocumentSource of the parameter set in use.
    if (!current.SeekRootNode()) return failed(u"SeekRootNode() failed");
    // This path starts with // and searches the whole document, while the next two start with .//
    // and search only below the context. The three SetContext calls must therefore run in this
    // order, or a stream of another source or side could be picked.
    const std::u16string documentSource =
        u"//Item[@Name=\"DocumentSource\"][@ID=" + XPathLiteral(chunk.documentSourceID) + u"]";
    const std::u16string imageSource =
        u".//Item[@Name=\"ImageSource\"][@Type=" + XPathLiteral(side) + u"][@IsSet=\"true\"]";
    const std::u16string stream = u".//Item[@Name=\"Stream\"][@IsSet=\"true\"]";
    if (!current.SetContext(documentSource.c_str()))
        return fail(kResultFailed + (u"SetContext(" + documentSource + u") failed"));
    if (!current.SetContext(imageSource.c_str()))
        return failed(u"SetContext(.//Item[@Name=\"ImageSource\"][@IsSet=\"true\"]) failed");
    if (!current.SetContext(stream.c_str())) return fail(kResultFailed + (u"SetContext(" + stream + u") failed"));

    StreamIDs ids;
    // The IDs come from the path of the node the context is on, so this has to follow the
    // selection of the stream.
    if (!StreamIDsFromPath(GetCurrentNodePath(current), ids, failure)) return fail(failure);
    if (!metadata.SetString(u"Address/DocumentSource", ids.documentSource.c_str()))
        return failed(u"SetString(DocumentSource) failed");
    if (!metadata.SetString(u"Address/ImageSource", ids.imageSource.c_str()))
        return failed(u"SetString(ImageSource) failed");
    if (!metadata.SetString(u"Address/Stream", ids.stream.c_str())) return failed(u"SetString(Stream) failed");
    if (!SetNumber(metadata, u"Address/ImageFromTheStream", ImageFromTheStream(chunk)))
        return failed(u"SetInt(ImageInTheStream) failed");

    StreamFormat format;
    // Success guarantees a bit depth of at least 1, which the division for the width needs, and
    // leaves current on the stream item for the gamma step.
    if (!ReadStreamFormat(current, format, failure)) return fail(failure);

    const ImageEndValues end = ImageEndValuesOf(chunk, expected);
    // A double feed is reported only with the image's last chunk, so the earlier chunks of the
    // same image carry no error code.
    if (chunk.endOfImage && chunk.doubleFeedCode != 0) {
        if (!metadata.SeekRootNode()) return failed(u"SetInt(Top) failed");
        // SetTextInt takes no path, so the element must be added before its number is written.
        if (!metadata.AddElement(u"ErrorCode")) return failed(u"CreateNode failed");
        if (!metadata.SetTextInt(static_cast<int>(chunk.doubleFeedCode)))
            return failed(u"SetInt(m_errDFDErrWait) failed");
        if (!AppendToRoot(metadata, u"Description", chunk.doubleFeedText)) return failed(u"CreateNode failed");
    }
    if (!SetNumber(metadata, u"ImageDimensions/Length", end.length)) return failed(u"SetInt(Length) failed");
    SetNumber(metadata, u"ImageDimensions/AddLines", end.addLines);
    if (!SetNumber(metadata, u"ImageSize", end.size)) return failed(u"SetInt(ImageSize) failed");

    if (!WriteCompressionAndFormat(metadata, jpeg, lineOffset, format, failure)) return fail(failure);

    // Bytes are widened to 64 bits before the multiplication so that it cannot overflow. 7650
    // bytes at 24 bits give 61200 / 24 = 2550 pixels; 319 bytes at 1 bit give 2552, which includes
    // the padding bits of the last byte.
    const std::uint64_t width = jpeg ? chunk.engineWidth
                                     : std::uint64_t{bytesPerLine} * 8 / static_cast<DWORD>(format.bitDepth);
    if (!SetNumber(metadata, u"ImageDimensions/Width", width)) return failed(u"SetInt(Width) failed");
    if (!WriteFrameOffsets(metadata, window, format, failure)) return fail(failure);

    if (jpeg) {
        // The template has no JPG_MCU element either.
        if (chunk.endOfImage) SetNumber(metadata, u"Format/JPG_MCU", chunk.mcu);
        // Both values were written above for every chunk. A byte range of a JPEG stream has no
        // fixed lines or line width, so they are taken out again.
        RemoveNode(metadata, u"Address/NumberOfLines");
        RemoveNode(metadata, u"Format/BytesPerLine");
        // JPEG chunks are byte ranges of the image's stream.
        const DWORD byteOffset = chunk.sideBytes >= chunk.bytes ? chunk.sideBytes - chunk.bytes : 0;
        // For JPEG, LineOffset and ByteOffset carry the same byte position.
        if (!SetNumber(metadata, u"Address/LineOffset", byteOffset)) return failed(u"SetInt(LineOffset) failed");
        if (!SetNumber(metadata, u"Address/ByteOffset", byteOffset)) return failed(u"SetInt(ByteOffset) failed");
        SetNumber(metadata, u"Address/NumberOfBytes", chunk.bytes);
    } else {
        // The product is formed in 64 bits, because lines times bytes can pass the 32-bit limit:
        // 100000 lines of 50000 bytes are 5000000000.
        SetNumber(metadata, u"Address/ByteOffset", std::uint64_t{lineOffset} * bytesPerLine);
        SetNumber(metadata, u"Address/NumberOfBytes", std::uint64_t{chunk.lines} * bytesPerLine);
    }

    if (!WriteGammaApplied(metadata, current, failure)) return fail(failure);
    // The element has no text; its presence alone marks the page as blank.
    if (chunk.blankPage && !AppendToRoot(metadata, u"PageWasBlank", u""))
        return failed(u"CreateNode PageWasBlank failed  ");

    // The out string is set only from a finished text, so a failure here leaves it null as well.
    BSTR text = MetadataText(metadata);
    if (text == nullptr) return false;
    *pstrMetaData = text;
    return true;
}
