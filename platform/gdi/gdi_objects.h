#pragma once

// The objects behind GDI handles and the process-wide table that maps
// handles to them. A handle is a number that is never reused; a deleted
// object stays alive while a device context still has it selected.
#include <memory>

#include "platform/base/mutex.h"
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/glyph_renderer.h"
#include "platform/gdi/mono_bitmap.h"

namespace platform::gdi {

enum class ObjectKind { Font, Bitmap, DeviceContext };

class GdiObject {
public:
    explicit GdiObject(ObjectKind kind) : kind(kind) {}
    virtual ~GdiObject() = default;
    const ObjectKind kind;
};

class FontObject final : public GdiObject {
public:
    FontObject(FontRequest request, std::shared_ptr<FontInstance> instance)
        : GdiObject(ObjectKind::Font), request(std::move(request)), instance(std::move(instance))
    {
    }
    const FontRequest request;
    const std::shared_ptr<FontInstance> instance;  // null for the stock font, which draws nothing
};

class BitmapObject final : public GdiObject {
public:
    BitmapObject(int width, int height, const std::array<RGBQUAD, 2>& palette)
        : GdiObject(ObjectKind::Bitmap), bitmap(width, height, palette)
    {
    }
    MonoBitmap bitmap;
};

// What a memory device context holds; guarded by its mutex.
struct DeviceContextState {
    std::shared_ptr<BitmapObject> bitmap;
    HGDIOBJ bitmapHandle = nullptr;
    std::shared_ptr<FontObject> font;
    HGDIOBJ fontHandle = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backgroundColor = RGB(255, 255, 255);
    int backgroundMode = OPAQUE;
};

class DeviceContextObject final : public GdiObject {
public:
    DeviceContextObject() : GdiObject(ObjectKind::DeviceContext) {}
    // Guards the device context's state: its selected objects, colours and drawing position; held for one drawing
    // call, which takes no other device context's lock.
    platform::Mutex mutex;
    DeviceContextState state J82_GUARDED_BY(mutex);
};

// Adds an object and returns its new handle.
void* AddObject(std::shared_ptr<GdiObject> object);
// The object of a handle when it is of the kind asked for; null otherwise.
std::shared_ptr<GdiObject> FindObject(const void* handle, ObjectKind kind);
std::shared_ptr<DeviceContextObject> FindDeviceContext(HDC handle);
// Removes a handle: true when it named an object; stock objects stay.
bool RemoveObject(const void* handle, ObjectKind kind);

// The stock objects a new memory device context starts with: a 1 x 1
// monochrome bitmap and a font without glyphs.
HGDIOBJ StockBitmapHandle();
HGDIOBJ StockFontHandle();

}  // namespace platform::gdi
