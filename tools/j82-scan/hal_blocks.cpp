/*
 * Copies the filled blocks of a HAL payload into values that no longer depend on its buffer.
 * TakeFilledBlocks attaches a walker of its own to the payload's buffer, reads each block's layout
 * through the walker's descriptor interface, and copies the bytes while they are mapped. The text
 * functions turn the numeric codes into words, so the result has the same form as the metadata
 * ParseChunkMetadata reads from XML.
 */
#include "tools/j82-scan/hal_blocks.h"

#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "rasterbuffers/raster_buffer_ids.h"
#include "rasterbuffers/vbuffer_interfaces.h"

namespace j82scan {

namespace {

// Boundaries from this value up end the walk, and keep a block even when it has no bytes.
constexpr LONG kPageOrBatchEnded = 3;

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Calls the getter passed as a member pointer. The value stays -1 when the getter writes nothing,
// which the text functions for side, compression and pixels turn into an empty string.
LONG Value(HRESULT (STDMETHODCALLTYPE IRasterBlockDescriptor::*get)(LONG*), IRasterBlockDescriptor* descriptor)
{
    LONG value = -1;
    (descriptor->*get)(&value);
    return value;
}

}  // namespace

std::string SideText(LONG side)
{
    switch (side) {
    case 0: return "Front";
    case 1: return "Back";
    case 2: return "Both";
    default: return "";
    }
}

std::string CompressionText(LONG compression)
{
    switch (compression) {
    case 0: return "None";
    case 1: return "JPG";
    case 2: return "Group4";
    default: return "";
    }
}

std::string PixelsText(LONG pixels)
{
    switch (pixels) {
    case 0: return "RGB";
    case 1: return "BGR";
    case 2: return "SingleChannel";
    default: return "";
    }
}

// Only 1 means WhiteIsZero; any other value, -1 included, gives BlackIsZero.
std::string PixelGenderText(LONG gender) { return gender == 1 ? "WhiteIsZero" : "BlackIsZero"; }

bool TakeFilledBlocks(IRasterBlocks* payload, std::vector<FilledBlock>& blocks, std::string& error)
{
    blocks.clear();
    CComPtr<IVBuffer> buffer;
    CComPtr<IRasterBlocks> set;
    HRESULT hr = payload->GetBuffer(&buffer.p);
    // Each step runs only if the one before succeeded, so hr keeps the first failure for the
    // message below.
    if (SUCCEEDED(hr)) hr = set.CoCreateInstance(CLSID_RasterBlocks);
    if (SUCCEEDED(hr)) hr = set->AttachBuffer(buffer);
    // Another interface of the same object, so its getters describe the block the walk stands on.
    CComQIPtr<IRasterBlockDescriptor> descriptor(set.p);
    if (FAILED(hr) || descriptor == nullptr) {
        error = "the raster blocks cannot be walked: " + Hex(FAILED(hr) ? hr : E_NOINTERFACE);
        return false;
    }
    // Only S_OK continues; another success code, such as S_FALSE, ends the walk without an error.
    for (hr = set->FirstBlock(); hr == S_OK; hr = set->NextBlock()) {
        FilledBlock block;
        LONG fill = 0;
        set->GetFillLevel(&fill);
        set->GetBoundary(&block.boundary);
        // A block a chunk without data ended carries nothing.
        if (fill <= 0 && block.boundary < kPageOrBatchEnded) continue;
        ChunkMetadata& m = block.metadata;
        m.page = static_cast<int>(Value(&IRasterBlockDescriptor::GetPage, descriptor));
        m.side = SideText(Value(&IRasterBlockDescriptor::GetSide, descriptor));
        m.compression = CompressionText(Value(&IRasterBlockDescriptor::GetCompression, descriptor));
        m.pixels = PixelsText(Value(&IRasterBlockDescriptor::GetPixels, descriptor));
        m.pixelGender = PixelGenderText(Value(&IRasterBlockDescriptor::GetPixelGender, descriptor));
        m.bitsPerPixel = static_cast<int>(Value(&IRasterBlockDescriptor::GetBitsPerPixel, descriptor));
        m.bytesPerLine = static_cast<int>(Value(&IRasterBlockDescriptor::GetBytesPerLine, descriptor));
        m.width = static_cast<int>(Value(&IRasterBlockDescriptor::GetWidth, descriptor));
        m.xResolution = static_cast<int>(Value(&IRasterBlockDescriptor::GetXResolution, descriptor));
        m.yResolution = static_cast<int>(Value(&IRasterBlockDescriptor::GetYResolution, descriptor));
        // A block kept only for its boundary has nothing to map, and its bytes stay empty.
        if (fill > 0) {
            BYTE* part = nullptr;
            hr = set->MapBlockPart(0, fill, &part);
            if (FAILED(hr) || part == nullptr) {
                error = "a raster block cannot be mapped: " + Hex(FAILED(hr) ? hr : E_OUTOFMEMORY);
                return false;
            }
            // The copy comes before the release, because part points into the mapped block.
            block.bytes.assign(part, part + fill);
            set->ReleaseBlockPart(part);
        }
        const bool ended = block.boundary >= kPageOrBatchEnded;
        blocks.push_back(std::move(block));
        // Blocks behind a page's or batch's end are not taken from this payload.
        if (ended) break;
    }
    // Mapping failures have already returned, so this is a failed FirstBlock or NextBlock; blocks
    // then still holds what was copied before it.
    if (FAILED(hr)) {
        error = "the raster blocks cannot be walked: " + Hex(hr);
        return false;
    }
    return true;
}

}  // namespace j82scan
