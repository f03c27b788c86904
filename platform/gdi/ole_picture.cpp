/*
 * Wraps an existing icon or bitmap handle in a reference-counted COM picture that reports its
 * handle, type and size but does not draw. OleCreatePictureIndirect looks up the image behind the
 * handle, copies its dimensions into a Picture and hands out the requested interface. The last
 * Release deletes the picture, which destroys the handle only if the picture owns it. A
 * process-wide counter follows construction and destruction.
 */
#include "platform/gdi/ole_picture.h"

#include <atomic>

#include "platform/base/win_errors.h"
#include "platform/gdi/device_context.h"

namespace {

// Atomic because pictures may be created and released on different threads.
std::atomic<size_t> g_livePictures{0};

// HIMETRIC units (hundredths of a millimetre) of a length in pixels at 96
// dots per inch, rounded.
LONG HimetricOf(int pixels) { return static_cast<LONG>((static_cast<long long>(pixels) * 2540 + 48) / 96); }

class Picture final : public IPicture {
public:
    // The new object already counts one reference, held by its creator, who must call Release.
    Picture(SHORT type, void* handle, bool own, int width, int height)
        : m_type(type), m_handle(handle), m_own(own), m_width(width), m_height(height)
    {
        ++g_livePictures;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // The output is cleared before this test, so a caller asking for an unsupported interface
        // gets null along with E_NOINTERFACE.
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IPicture)) return E_NOINTERFACE;
        *object = static_cast<IPicture*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because the members no longer exist after the delete.
        const ULONG left = --m_references;
        if (left == 0) delete this;
        return left;
    }

    // Passes out the handle's value without giving up ownership: an owned handle dies with the
    // picture, so the caller must not destroy it.
    HRESULT STDMETHODCALLTYPE get_Handle(OLE_HANDLE* handle) override
    {
        if (handle == nullptr) return E_POINTER;
        *handle = static_cast<OLE_HANDLE>(reinterpret_cast<ULONG_PTR>(m_handle));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_hPal(OLE_HANDLE* palette) override
    {
        if (palette == nullptr) return E_POINTER;
        *palette = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Type(SHORT* type) override
    {
        if (type == nullptr) return E_POINTER;
        *type = m_type;
        return S_OK;
    }
    // The size was fixed at creation, so no image lookup happens here. 32 pixels give (81280 + 48)
    // / 96 = 847.
    HRESULT STDMETHODCALLTYPE get_Width(OLE_XSIZE_HIMETRIC* width) override
    {
        if (width == nullptr) return E_POINTER;
        *width = HimetricOf(m_width);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Height(OLE_YSIZE_HIMETRIC* height) override
    {
        if (height == nullptr) return E_POINTER;
        *height = HimetricOf(m_height);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Render(HDC, LONG, LONG, LONG, LONG, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                                     OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, const RECT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_CurDC(HDC* dc) override
    {
        if (dc == nullptr) return E_POINTER;
        *dc = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SelectPicture(HDC, HDC*, OLE_HANDLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_KeepOriginalFormat(BOOL* keep) override
    {
        if (keep == nullptr) return E_POINTER;
        *keep = m_keepOriginalFormat ? TRUE : FALSE;
        return S_OK;
    }
    // The flag is only stored and reported back; nothing else in the class depends on it.
    HRESULT STDMETHODCALLTYPE put_KeepOriginalFormat(BOOL keep) override
    {
        m_keepOriginalFormat = keep != FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE PictureChanged() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SaveAsFile(IStream*, BOOL, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Attributes(DWORD* attributes) override
    {
        if (attributes == nullptr) return E_POINTER;
        *attributes = 0;
        return S_OK;
    }

private:
    // Private, so a picture can be neither put on the stack nor deleted from outside; Release is
    // the way to end it.
    ~Picture()
    {
        // Icons and bitmaps have separate destroy calls, so the type selects one. Without
        // ownership neither runs, and the handle stays the caller's to destroy.
        if (m_own && m_type == PICTYPE_ICON) DestroyIcon(static_cast<HICON>(m_handle));
        if (m_own && m_type == PICTYPE_BITMAP) DeleteObject(m_handle);
        --g_livePictures;
    }

    std::atomic<ULONG> m_references{1};
    const SHORT m_type;
    void* const m_handle;
    const bool m_own;
    const int m_width;
    const int m_height;
    bool m_keepOriginalFormat = true;
};

}  // namespace

HRESULT OleCreatePictureIndirect(LPPICTDESC description, REFIID iid, BOOL own, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // The size field must match exactly; a larger structure is refused as well.
    if (description == nullptr || description->cbSizeofstruct != sizeof(PICTDESC)) return E_INVALIDARG;
    std::optional<platform::gdi::ImageModel> image;
    SHORT type = PICTYPE_NONE;
    void* handle = nullptr;
    if (description->picType == static_cast<UINT>(PICTYPE_ICON)) {
        image = platform::gdi::IconModel(description->icon.hicon);
        type = PICTYPE_ICON;
        handle = description->icon.hicon;
    } else if (description->picType == static_cast<UINT>(PICTYPE_BITMAP)) {
        image = platform::gdi::BitmapModel(description->bmp.hbitmap);
        type = PICTYPE_BITMAP;
        handle = description->bmp.hbitmap;
    } else {
        return E_INVALIDARG;
    }
    // Empty when the handle is unknown or names another kind of object, such as an icon handle
    // passed as a bitmap. Checking before construction means this failure leaves the handle
    // untouched.
    if (!image) return E_INVALIDARG;
    auto* picture = new Picture(type, handle, own != FALSE, image->width, image->height);
    // On success QueryInterface raises the count to 2 and Release brings it back to 1, the
    // caller's reference. If the interface is unsupported the count is still 1, and Release
    // destroys the picture.
    const HRESULT hr = picture->QueryInterface(iid, object);
    picture->Release();
    return hr;
}

namespace platform::gdi {
size_t LivePictureCount() { return g_livePictures.load(); }
}  // namespace platform::gdi
