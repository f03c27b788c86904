#pragma once

// Colour bitmaps and icons loaded from module resources, and image lists
// that cut a bitmap into masked images and hand them out as icons. Each is
// an in-memory model behind its handle (no drawing); tests read the models.
//
// The stand-in's resources: a bitmap is a resource of type "BITMAP" holding
// a DIB (its header, colour table and rows, as Windows keeps a bitmap
// resource), an icon a resource of type "ICON" holding the whole icon file
// (its directory and every image with its mask).
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/base/export.h"
#include "platform/base/win_types.h"
#include "platform/gdi/gdi_types.h"

struct HICON__;
using HICON = HICON__*;
struct HIMAGELIST__;
using HIMAGELIST = HIMAGELIST__*;

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_CREATEDIBSECTION = 0x2000;
constexpr UINT ILC_MASK = 0x0001;
constexpr UINT ILC_COLOR32 = 0x0020;
constexpr UINT ILD_NORMAL = 0x0000;
constexpr UINT ILD_TRANSPARENT = 0x0001;

extern "C" {
// A bitmap (cx and cy ignored: the bitmap's own size) or the icon's image
// of cx × cy pixels with the most bits per pixel (with LR_DEFAULTSIZE and 0,
// 32 × 32); an icon without an image of that size is not scaled. Null with
// ERROR_RESOURCE_NAME_NOT_FOUND for a missing resource, ERROR_INVALID_DATA for
// one that does not hold a readable image.
J82_PLATFORM_API HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
J82_PLATFORM_API BOOL DestroyIcon(HICON icon);
// Images of cx × cy pixels; flags ILC_COLOR32 and ILC_MASK.
J82_PLATFORM_API HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
// Adds the bitmap's images, left to right, as many as its width holds; the
// pixels of the mask colour become transparent. The index of the first
// image added, -1 on failure.
J82_PLATFORM_API int ImageList_AddMasked(HIMAGELIST list, HBITMAP bitmap, COLORREF mask);
J82_PLATFORM_API int ImageList_GetImageCount(HIMAGELIST list);
// A new icon of the image (the caller destroys it).
J82_PLATFORM_API HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags);
J82_PLATFORM_API BOOL ImageList_Destroy(HIMAGELIST list);
}

namespace platform::gdi {

// An image: width × height pixels 0xAARRGGBB, top row first, with the
// pixels that are transparent, and the bits per pixel it was stored in.
struct ImageModel {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    std::vector<std::uint32_t> pixels;
    std::vector<std::uint8_t> transparent;
};

J82_PLATFORM_API std::optional<ImageModel> BitmapModel(HBITMAP bitmap);
J82_PLATFORM_API std::optional<ImageModel> IconModel(HICON icon);
// Icons and image lists made and not destroyed.
J82_PLATFORM_API size_t LiveIconCount();
J82_PLATFORM_API size_t LiveImageListCount();

// DeleteObject's part for the colour bitmaps of LoadImageW.
bool DeleteColourBitmap(HGDIOBJ object);

}  // namespace platform::gdi
