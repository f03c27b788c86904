/*
 * Turns the driver's result documents into block descriptors and writes the metadata record a read
 * leaves for its client. Two tables pair document paths with descriptor setters: ReadChunkFields
 * reads the values through them, and CopyMetaToRasterBlock applies them, reusing the values while
 * the kept document's serial is the same. FetchBackground gathers the background raster during the
 * read, and WriteMetadataBuffer runs at its end, placing header, text and background one behind
 * the other. Error documents pass through m_chunkDocument into m_operationText, both shared with
 * raw_Read.
 */
#include "hal/service/hal_read_metadata.h"

#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <utility>

#include "driver/api/lld_control_codes.h"
#include "hal/service/pyr_hal_scanner_base.h"
#include "rasterbuffers/vbuffer_interfaces.h"

namespace {

using Names = std::initializer_list<std::pair<const char16_t*, LONG>>;

// Compares the text exactly, case included; a text in none of the pairs gives other.
LONG NumberOf(const std::u16string& text, Names names, LONG other)
{
    for (const auto& [name, number] : names)
        if (text == name) return number;
    return other;
}

// Lowest byte first and byte by byte, so neither alignment nor the machine's byte order matters:
// 0x1234 is written as 34 12 and six zero bytes.
void PutLittleEndian64(BYTE* out, size_t at, uint64_t value)
{
    for (int i = 0; i < 8; ++i) out[at + static_cast<size_t>(i)] = static_cast<BYTE>(value >> (8 * i));
}

}  // namespace

// Holds a 64-bit result at the LONG limits instead of letting it wrap: 3000000000 becomes
// 2147483647.
LONG ClampToLong(int64_t value)
{
    if (value > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
    if (value < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
    return static_cast<LONG>(value);
}

// An unknown text gives -1 and is not a failure. The 1 for JPG is what raw_Read compares with.
LONG CompressionNumber(const std::u16string& t) { return NumberOf(t, {{u"None", 0}, {u"JPG", 1}, {u"Group4", 2}}, -1); }
LONG PixelsNumber(const std::u16string& t)
{
    return NumberOf(t, {{u"RGB", 0}, {u"BGR", 1}, {u"SingleChannel", 2}}, -1);
}
// Unlike its neighbours this gives 2, not -1, for any other text.
LONG InterleaveNumber(const std::u16string& t) { return NumberOf(t, {{u"Pixel", 0}, {u"Line", 1}}, 2); }
LONG LineOrderNumber(const std::u16string& t) { return NumberOf(t, {{u"TopDown", 0}, {u"BottomUp", 1}}, -1); }
LONG PixelOrderNumber(const std::u16string& t) { return NumberOf(t, {{u"LeftRight", 0}, {u"RightLeft", 1}}, -1); }
LONG PixelGenderNumber(const std::u16string& t) { return NumberOf(t, {{u"BlackIsZero", 0}, {u"WhiteIsZero", 1}}, -1); }
LONG BitOrderNumber(const std::u16string& t) { return NumberOf(t, {{u"MSBFirst", 0}, {u"LSBFirst", 1}}, -1); }
LONG SideNumber(const std::u16string& t) { return NumberOf(t, {{u"Front", 0}, {u"Back", 1}, {u"Both", 2}}, -1); }

// Every mode but Simplex gives 2 whatever the side, an unset mode too; in Simplex a side other
// than Back counts as front.
uint64_t MetadataSideCode(const std::u16string& scanMode, const std::u16string& side)
{
    if (scanMode != u"Simplex") return 2;
    return side == u"Back" ? 1 : 0;
}

// Five 64-bit fields, so out needs at least 40 bytes: text offset, text length, background offset,
// background length, side code. The text starts right behind the header, so the header size serves
// as its offset. A text of 10 characters has length 22 with its terminator and puts the background
// 22 bytes behind the header.
void WriteMetadataHeader(BYTE* out, uint64_t textLength, uint64_t backgroundLength, uint64_t sideCode)
{
    PutLittleEndian64(out, 0, kMetadataHeaderSize);
    PutLittleEndian64(out, 8, textLength);
    PutLittleEndian64(out, 16, kMetadataHeaderSize + textLength);
    PutLittleEndian64(out, 24, backgroundLength);
    PutLittleEndian64(out, 32, sideCode);
}

// Builds in memory the same layout that WriteMetadataBuffer writes into the client's buffer; a
// change to one must be made in the other.
std::vector<BYTE> MetadataRecord(const std::u16string& text, const std::vector<BYTE>& background, uint64_t sideCode)
{
    const size_t textLength = 2 * text.size() + 2;
    std::vector<BYTE> out(kMetadataHeaderSize + textLength + background.size(), 0);
    WriteMetadataHeader(out.data(), textLength, background.size(), sideCode);
    size_t at = kMetadataHeaderSize;
    for (char16_t c : text) {
        out[at++] = static_cast<BYTE>(c & 0xFF);
        out[at++] = static_cast<BYTE>(c >> 8);
    }
    at += 2;  // the terminating zero
    for (BYTE b : background) out[at++] = b;
    return out;
}

namespace {

using SetField = HRESULT (STDMETHODCALLTYPE IRasterBlockDescriptor::*)(LONG);

// A required text field: a missing path fails the chunk with the message given, but a text the
// converter does not know passes on as its number for unknown.
struct Enumerated {
    const char16_t* path;
    LONG (*number)(const std::u16string&);
    SetField set;
    const char16_t* failure;
};
const Enumerated kEnumerated[] = {
    {u"/Result/Format/Compression", CompressionNumber, &IRasterBlockDescriptor::SetCompression,
     u"CopyMetaToRasterBlock failed to read Compression"},
    {u"/Result/Format/Pixels", PixelsNumber, &IRasterBlockDescriptor::SetPixels,
     u"CopyMetaToRasterBlock failed to read Pixels"},
    {u"/Result/Format/Interleave", InterleaveNumber, &IRasterBlockDescriptor::SetInterleave,
     u"CopyMetaToRasterBlock failed to read Interleave"},
    {u"/Result/Format/LineOrder", LineOrderNumber, &IRasterBlockDescriptor::SetLineOrder,
     u"CopyMetaToRasterBlock failed to read LineOrder"},
    {u"/Result/Format/PixelOrder", PixelOrderNumber, &IRasterBlockDescriptor::SetPixelOrder,
     u"CopyMetaToRasterBlock failed to read PixelOrder"},
    {u"/Result/Format/PixelGender", PixelGenderNumber, &IRasterBlockDescriptor::SetPixelGender,
     u"CopyMetaToRasterBlock failed to read PixelGender"},
    {u"/Result/Format/BitOrder", BitOrderNumber, &IRasterBlockDescriptor::SetBitOrder,
     u"CopyMetaToRasterBlock failed to read BitOrder"},
    {u"/Result/Address/Side", SideNumber, &IRasterBlockDescriptor::SetSide,
     u"CopyMetaToRasterBlock failed to read Side"},
};
static_assert(std::size(kEnumerated) == ChunkFields::kEnumeratedCount);

struct Numbered {
    const char16_t* path;
    int fallback;
    SetField set;
};
// LinesPerSide falls back to 0 here, for the descriptor; raw_Read's room calculation uses a
// separate value that falls back to 16.
const Numbered kNumbered[] = {
    {u"/Result/Address/LinesPerSide", 0, &IRasterBlockDescriptor::SetLinesPerSide},
    {u"/Result/Address/SideOrder", 0, &IRasterBlockDescriptor::SetSideOrder},
    {u"/Result/Format/Alignment", -1, &IRasterBlockDescriptor::SetAlignment},
    {u"/Result/Format/BytesPerLine", -1, &IRasterBlockDescriptor::SetBytesPerLine},
    {u"/Result/Address/Page", -1, &IRasterBlockDescriptor::SetPage},
    {u"/Result/Address/Image", -1, &IRasterBlockDescriptor::SetImage},
    {u"/Result/ImageDimensions/Left", 0, &IRasterBlockDescriptor::SetLeft},
    {u"/Result/ImageDimensions/Top", 0, &IRasterBlockDescriptor::SetTop},
    {u"/Result/ImageDimensions/Width", 0, &IRasterBlockDescriptor::SetWidth},
    {u"/Result/ImageDimensions/Length", 0, &IRasterBlockDescriptor::SetLength},
    {u"/Result/Resolutions/X", 0, &IRasterBlockDescriptor::SetXResolution},
    {u"/Result/Resolutions/Y", 0, &IRasterBlockDescriptor::SetYResolution},
    {u"/Result/Format/BitsPerPixel", -1, &IRasterBlockDescriptor::SetBitsPerPixel},
};
static_assert(std::size(kNumbered) == ChunkFields::kNumberedCount);

}  // namespace

bool CPYRHALScannerBase::ReadChunkFields(ChunkDocument& store, ChunkFields& fields)
{
    for (size_t i = 0; i < ChunkFields::kEnumeratedCount; ++i) {
        std::u16string text;
        if (!store.GetString(kEnumerated[i].path, text)) {
            LOG_ERROR_MSG(kEnumerated[i].failure);
            return false;
        }
        fields.enumerated[i] = kEnumerated[i].number(text);
    }
    std::u16string scanMode;
    if (!store.GetString(u"/Result/Address/ScanMode", scanMode)) {
        LOG_ERROR_MSG(u"CopyMetaToRasterBlock failed to read Side");
        return false;
    }
    fields.duplex = scanMode == u"Duplex";
    for (size_t i = 0; i < ChunkFields::kNumberedCount; ++i)
        fields.numbered[i] = store.GetInt(kNumbered[i].path, kNumbered[i].fallback);
    fields.linesPerSide = store.GetInt(u"/Result/Address/LinesPerSide", 16);
    // A missing entry counts as 1, so raw_Read then fetches the background.
    fields.imageFromTheStream = store.GetInt(u"/Result/Address/ImageFromTheStream", 1);
    return true;
}

// The descriptor takes the latest chunk's values, except that the line offset comes from the
// block's first chunk and the line counts add up. On false the descriptor and bDuplex are
// untouched, since the reading that can fail comes first.
bool CPYRHALScannerBase::CopyMetaToRasterBlock(ChunkDocument& store, IRasterBlockDescriptor* pDescriptor,
                                               bool bFirstChunk, bool& bDuplex)
{
    // A chunk answered from the same kept side document as the one before
    // has the same fields: only its line numbers are read.
    const uint64_t serial = store.KeptSerial();
    const ChunkFields* found = m_chunkFields.Find(serial);
    if (found == nullptr) {
        ChunkFields& fresh = m_chunkFields.Fresh(serial);
        if (!ReadChunkFields(store, fresh)) {
            // Takes the half-filled entry off this serial, so that a later chunk does not find it
            // as complete.
            fresh.keptSerial = 0;
            return false;
        }
        found = &fresh;
    }
    const ChunkFields& fields = *found;
    for (size_t i = 0; i < ChunkFields::kEnumeratedCount; ++i) (pDescriptor->*kEnumerated[i].set)(fields.enumerated[i]);
    bDuplex = fields.duplex;
    for (size_t i = 0; i < ChunkFields::kNumberedCount; ++i) (pDescriptor->*kNumbered[i].set)(fields.numbered[i]);

    const int lines = store.GetInt(u"/Result/Address/NumberOfLines", -1);
    if (bFirstChunk) {
        pDescriptor->SetLineOffset(store.GetInt(u"/Result/Address/LineOffset", -1));
        pDescriptor->SetNumberOfLines(lines);
    } else {
        // The descriptor still holds the sum of the block's earlier chunks: 16 lines and 16 more
        // give 32.
        LONG sofar = 0;
        pDescriptor->GetNumberOfLines(&sofar);
        // The documents' counts are the driver's: their sum is held in range.
        pDescriptor->SetNumberOfLines(ClampToLong(static_cast<int64_t>(sofar) + lines));
    }
    return true;
}

// Asks the driver twice: first without a buffer to learn the size, then with one of that size. A
// size of 0 counts as no background and succeeds with the vector unchanged.
HRESULT CPYRHALScannerBase::FetchBackground(IRasterBlockDescriptor* pBlock, std::vector<BYTE>& background)
{
    BSTR text = nullptr;
    BSTR error = nullptr;
    size_t size = 0;
    CallLLD(m_pvDevHandle, PYRLLD_CC_GET_BACKGROUND_DATA, nullptr, &text, nullptr, 0, nullptr, &size, &error);
    SysFreeString(text);
    text = nullptr;
    HRESULT hr = S_OK;
    if (size != 0) {
        background.assign(size, 0);
        size_t got = size;
        if (CallLLD(m_pvDevHandle, PYRLLD_CC_GET_BACKGROUND_DATA, nullptr, &text, nullptr, 0, background.data(), &got,
                    &error)) {
            if (got < background.size()) background.resize(got);
        } else {
            hr = E_FAIL;
            // Otherwise the zero bytes of the assign would go out as background raster.
            background.clear();
            if (m_chunkDocument.Take(error)) {
                const int code = m_chunkDocument.GetInt(u"/Result/ErrorCode", 1);
                m_operationText.Append(m_chunkDocument);
                pBlock->SetErrorCode(code);
                std::u16string description;
                m_chunkDocument.GetString(u"/Result/Description", description);
                LOG_ERROR_MSG(u"raw_Read failed to read from the LLD: Error=0x%08X Description=%s",
                              static_cast<DWORD>(code), description.c_str());
            }
        }
    }
    SysFreeString(text);
    SysFreeString(error);
    return hr;
}

// The size is worked out first, and nothing is written if the buffer is smaller: 1000 characters
// of text and 500 background bytes need 2002 + 500 bytes behind the header.
HRESULT CPYRHALScannerBase::WriteMetadataBuffer(const OperationText& operation, IVBuffer* pMeta,
                                                const std::vector<BYTE>& background)
{
    const uint64_t sideCode = MetadataSideCode(operation.ScanMode(), operation.Side());
    const size_t textLength = 2 * operation.Length() + 2;
    const size_t recordSize = kMetadataHeaderSize + textLength + background.size();

    LONGLONG capacity = 0;
    HRESULT hr = pMeta->GetSize(&capacity);
    if (FAILED(hr) || capacity < static_cast<LONGLONG>(recordSize)) {
        LOG_ERROR_MSG(u"raw_Read the metadata buffer holds %I64d bytes, %I64d needed", capacity,
                      static_cast<LONGLONG>(recordSize));
        return FAILED(hr) ? hr : HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER);
    }
    // The view kept with the client's buffer, else one for this call.
    LONGLONG viewSize = 0;
    BYTE* view = m_readBuffers.MetaView(pMeta, viewSize);
    const bool keptView = view != nullptr && viewSize >= static_cast<LONGLONG>(recordSize);
    if (!keptView) {
        hr = pMeta->Map(0, static_cast<LONGLONG>(recordSize), &view);
        if (FAILED(hr) || view == nullptr) {
            LOG_ERROR_MSG(u"raw_Read failed to map the metadata buffer");
            return FAILED(hr) ? hr : E_OUTOFMEMORY;
        }
    }
    WriteMetadataHeader(view, textLength, background.size(), sideCode);
    operation.WriteUtf16(view + kMetadataHeaderSize);
    // The mapped memory may still hold an earlier record, so the terminator is written out rather
    // than taken to be zero.
    view[kMetadataHeaderSize + textLength - 2] = 0;
    view[kMetadataHeaderSize + textLength - 1] = 0;
    // An empty vector may give a null pointer, which memcpy must not get even for 0 bytes.
    if (!background.empty()) std::memcpy(view + kMetadataHeaderSize + textLength, background.data(), background.size());
    // A kept view stays mapped; only this call's own mapping is undone.
    if (!keptView) pMeta->Unmap(view);
    return S_OK;
}
