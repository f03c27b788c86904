/*
 * Reads a chunk's XML metadata into a ChunkMetadata, one fixed path a field, with the texts
 * converted to UTF-8. A document that cannot be parsed leaves the caller's structure untouched.
 */
#include "tools/j82-scan/chunk_metadata.h"

#include "platform/base/wide_string.h"
#include "support/xml/msxml6_store_stl.h"

namespace j82scan {

bool ParseChunkMetadata(const std::u16string& document, ChunkMetadata& metadata)
{
    MSXML6StoreSTL store;
    if (document.empty() || !store.ParseXML(document.c_str()) || !store.SeekRootNode()) return false;
    auto text = [&](const char16_t* path) {
        std::u16string value;
        store.GetString(path, value);
        return platform::Utf16ToUtf8(value);
    };
    metadata.page = store.GetInt(u"/Result/Address/Page", 0);
    metadata.side = text(u"/Result/Address/Side");
    metadata.compression = text(u"/Result/Format/Compression");
    metadata.pixels = text(u"/Result/Format/Pixels");
    metadata.pixelGender = text(u"/Result/Format/PixelGender");
    metadata.bitsPerPixel = store.GetInt(u"/Result/Format/BitsPerPixel", 0);
    metadata.bytesPerLine = store.GetInt(u"/Result/Format/BytesPerLine", 0);
    metadata.width = store.GetInt(u"/Result/ImageDimensions/Width", 0);
    metadata.xResolution = store.GetInt(u"/Result/Resolutions/X", 0);
    metadata.yResolution = store.GetInt(u"/Result/Resolutions/Y", 0);
    metadata.bwThreshold = store.GetInt(u"//ConvertToBWThreshold", -1);
    // Page and side say which image the chunk belongs to, so both are required and pages count
    // from 1. The layout fields are not checked here: a true result does not mean that width or
    // resolution is known.
    return metadata.page > 0 && !metadata.side.empty();
}

}  // namespace j82scan
