/*
 * Creates and deletes memory device contexts and changes what is selected in them. Handles are
 * turned into shared objects through the object table, and a context's state is then read or
 * changed under that context's own mutex. For each selected object the state keeps a handle, to
 * give back to the caller, and a shared pointer, which keeps the object alive after its handle is
 * deleted. The setters swap in the new value and return the old one, so callers can restore it.
 */
#include "platform/gdi/device_context.h"

#include <utility>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/images.h"

using platform::gdi::BitmapObject;
using platform::gdi::DeviceContextObject;
using platform::gdi::FindDeviceContext;
using platform::gdi::FindObject;
using platform::gdi::FontObject;
using platform::gdi::ObjectKind;

namespace {

// The returned pointer keeps the context alive for the rest of the call, even if another thread
// deletes its handle meanwhile.
std::shared_ptr<DeviceContextObject> DeviceContextOrError(HDC dc)
{
    auto object = FindDeviceContext(dc);
    if (object == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return object;
}

}  // namespace

HDC CreateCompatibleDC(HDC dc)
{
    // The given context is only checked for validity; nothing of its state passes to the new one.
    if (dc != nullptr && DeviceContextOrError(dc) == nullptr) return nullptr;
    auto created = std::make_shared<DeviceContextObject>();
    {
        // The object table's lock is taken inside this one by FindObject, so code holding the
        // table's lock must not lock a context.
        platform::MutexLock hold(created->mutex);
        created->state.bitmapHandle = platform::gdi::StockBitmapHandle();
        created->state.bitmap =
            std::static_pointer_cast<BitmapObject>(FindObject(created->state.bitmapHandle, ObjectKind::Bitmap));
        created->state.fontHandle = platform::gdi::StockFontHandle();
        created->state.font =
            std::static_pointer_cast<FontObject>(FindObject(created->state.fontHandle, ObjectKind::Font));
    }
    return static_cast<HDC>(platform::gdi::AddObject(std::move(created)));
}

BOOL DeleteDC(HDC dc)
{
    if (platform::gdi::RemoveObject(dc, ObjectKind::DeviceContext)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    const auto context = DeviceContextOrError(dc);
    if (context == nullptr) return nullptr;
    if (auto font = std::static_pointer_cast<FontObject>(FindObject(object, ObjectKind::Font))) {
        platform::MutexLock lock(context->mutex);
        // If the old font's handle was already deleted, this can drop its last reference and
        // destroy it while the context's mutex is held.
        context->state.font = std::move(font);
        return std::exchange(context->state.fontHandle, object);
    }
    if (auto bitmap = std::static_pointer_cast<BitmapObject>(FindObject(object, ObjectKind::Bitmap))) {
        platform::MutexLock lock(context->mutex);
        context->state.bitmap = std::move(bitmap);
        return std::exchange(context->state.bitmapHandle, object);
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object)
{
    // RemoveObject needs the expected kind, so the kinds are tried in turn. A stock handle
    // succeeds at the first try.
    if (platform::gdi::RemoveObject(object, ObjectKind::Font) ||
        platform::gdi::RemoveObject(object, ObjectKind::Bitmap) || platform::gdi::DeleteColourBitmap(object)) {
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

COLORREF SetTextColor(HDC dc, COLORREF colour)
{
    const auto context = DeviceContextOrError(dc);
    if (context == nullptr) return CLR_INVALID;
    platform::MutexLock lock(context->mutex);
    return std::exchange(context->state.textColor, colour);
}

COLORREF SetBkColor(HDC dc, COLORREF colour)
{
    const auto context = DeviceContextOrError(dc);
    if (context == nullptr) return CLR_INVALID;
    platform::MutexLock lock(context->mutex);
    return std::exchange(context->state.backgroundColor, colour);
}

int SetBkMode(HDC dc, int mode)
{
    const auto context = DeviceContextOrError(dc);
    if (context == nullptr) return 0;
    // A refused mode leaves the old one in place. Both valid modes are nonzero, so 0 is distinct
    // from them.
    if (mode != TRANSPARENT && mode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    platform::MutexLock lock(context->mutex);
    return std::exchange(context->state.backgroundMode, mode);
}
