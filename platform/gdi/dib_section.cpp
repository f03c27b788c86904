/*
 * Creates 1-bit bitmaps from a caller's header and colour table. The header is checked first, then
 * the palette is copied, and the new bitmap goes into the object table, which owns it from then
 * on. The caller gets a handle and a direct pointer to the pixel storage.
 */
#include "platform/gdi/dib_section.h"

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/gdi_objects.h"

namespace {

// Colour-table entry i, read byte by byte from behind the header.
RGBQUAD PaletteEntry(const BITMAPINFO* info, size_t i)
{
    const BYTE* entry = reinterpret_cast<const BYTE*>(info) + info->bmiHeader.biSize + i * 4;
    return RGBQUAD{entry[0], entry[1], entry[2], entry[3]};
}

DWORD CheckHeader(const BITMAPINFOHEADER& header)
{
    // A negative height, which in a DIB means top-down rows, is refused here, so StorageSize below
    // is asked only about positive dimensions.
    if (header.biSize < sizeof(BITMAPINFOHEADER) || header.biPlanes != 1 || header.biBitCount != 1 ||
        header.biCompression != BI_RGB || header.biWidth <= 0 || header.biHeight <= 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (platform::gdi::MonoBitmap::StorageSize(header.biWidth, header.biHeight) == 0) return ERROR_NOT_ENOUGH_MEMORY;
    return ERROR_SUCCESS;
}

}  // namespace

HBITMAP CreateDIBSection(HDC /*dc*/, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD /*offset*/)
{
    using namespace platform::gdi;
    // Cleared before any check, so the caller finds null after a failure.
    if (bits != nullptr) *bits = nullptr;
    const DWORD error = info == nullptr || usage != DIB_RGB_COLORS || section != nullptr ? ERROR_INVALID_PARAMETER
                                                                                         : CheckHeader(info->bmiHeader);
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return nullptr;
    }
    const BITMAPINFOHEADER& header = info->bmiHeader;
    // A count of 0 means the full table of two colours, and larger counts are cut to 2. With a
    // count of 1 the second colour stays all zero, which is black.
    const size_t entries = header.biClrUsed == 0 || header.biClrUsed > 2 ? 2 : header.biClrUsed;
    std::array<RGBQUAD, 2> palette{};
    for (size_t i = 0; i < entries; ++i) palette[i] = PaletteEntry(info, i);
    auto object = std::make_shared<BitmapObject>(header.biWidth, header.biHeight, palette);
    // Fetched before the move below, which leaves object empty.
    BYTE* storage = object->bitmap.Bits();
    HBITMAP handle = static_cast<HBITMAP>(AddObject(std::move(object)));
    if (bits != nullptr) *bits = storage;
    return handle;
}
