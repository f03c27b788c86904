/*
 * Turns the launcher's resources into COM pictures. Indexes 0 and 1 are cut from one bitmap
 * through a temporary image list; any higher index loads the icon resource. Either way the result
 * is a fresh icon, which passes to the picture on success and is destroyed here on failure.
 */
#include "launcher/presentation_pictures.h"

#include "platform/base/resources.h"
#include "platform/gdi/device_context.h"

namespace {

constexpr int kImageSize = 36;
constexpr int kIconSize = 48;

HICON ImageOfBitmap(ULONG index)
{
    const auto bitmap = static_cast<HBITMAP>(
        LoadImageW(ThisModuleHandle(), MAKEINTRESOURCEW(IDB_PRESENTATION), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    if (bitmap == nullptr) return nullptr;
    HICON icon = nullptr;
    if (HIMAGELIST list = ImageList_Create(kImageSize, kImageSize, ILC_COLOR32 | ILC_MASK, 2, 0)) {
        // The icon is a copy of its own, so destroying the list and the bitmap below does not
        // affect it.
        if (ImageList_AddMasked(list, bitmap, RGB(255, 255, 255)) >= 0)
            icon = ImageList_GetIcon(list, static_cast<int>(index), ILD_TRANSPARENT);
        ImageList_Destroy(list);
    }
    DeleteObject(bitmap);
    return icon;
}

}  // namespace

HRESULT CreatePresentationPicture(ULONG index, IPicture** picture)
{
    if (picture == nullptr) return E_POINTER;
    *picture = nullptr;
    HICON icon = index < 2 ? ImageOfBitmap(index)
                           : static_cast<HICON>(LoadImageW(ThisModuleHandle(), MAKEINTRESOURCEW(IDI_PRESENTATION),
                                                           IMAGE_ICON, kIconSize, kIconSize, LR_DEFAULTCOLOR));
    if (icon == nullptr) return E_FAIL;
    PICTDESC description{};
    description.cbSizeofstruct = sizeof description;
    description.picType = PICTYPE_ICON;
    description.icon.hicon = icon;
    // TRUE hands the icon over to the picture, so only the failure branch may destroy it.
    const HRESULT hr = OleCreatePictureIndirect(&description, IID_IPicture, TRUE, reinterpret_cast<void**>(picture));
    if (FAILED(hr)) {
        DestroyIcon(icon);
        *picture = nullptr;
    }
    return hr;
}
