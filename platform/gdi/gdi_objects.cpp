/*
 * Keeps the process-wide table from handles to fonts, bitmaps and device contexts. The table holds
 * one shared reference to each object, and a lookup hands out another, so removing a handle ends
 * its use for lookups but not the life of an object still held elsewhere. One mutex guards the map
 * and the handle counter; the stock objects are inserted while the table is built and stay in it.
 */
#include "platform/gdi/gdi_objects.h"
#include "platform/base/mutex.h"

#include <unordered_map>

namespace platform::gdi {
namespace {

struct ObjectTable {
    // Guards the object table and the last handle given; held only to look an object up, add or
    // remove it.
    platform::Mutex mutex;
    std::uintptr_t lastHandle J82_GUARDED_BY(mutex) = 0x10000;
    std::unordered_map<std::uintptr_t, std::shared_ptr<GdiObject>> objects J82_GUARDED_BY(mutex);
    // Made with the table, never changed.
    std::uintptr_t stockBitmap = 0;
    std::uintptr_t stockFont = 0;
};

std::uintptr_t Insert(ObjectTable& table, std::shared_ptr<GdiObject> object) J82_REQUIRES(table.mutex)
{
    // Handles only count up, so a deleted one is not given to a later object. The first two,
    // 0x10010 and 0x10020, are the stock bitmap and the stock font.
    table.lastHandle += 0x10;
    table.objects.emplace(table.lastHandle, std::move(object));
    return table.lastHandle;
}

ObjectTable& Table()
{
    // The static initialiser runs once even when several threads arrive together, and the table is
    // never freed, so handles still work during process exit.
    static ObjectTable* table = [] {
        auto* created = new ObjectTable;
        platform::MutexLock hold(created->mutex);
        const RGBQUAD black{0, 0, 0, 0};
        const RGBQUAD white{255, 255, 255, 0};
        created->stockBitmap =
            Insert(*created, std::make_shared<BitmapObject>(1, 1, std::array<RGBQUAD, 2>{black, white}));
        created->stockFont = Insert(*created, std::make_shared<FontObject>(FontRequest{}, nullptr));
        return created;
    }();
    return *table;
}

std::uintptr_t KeyOf(const void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

void* AddObject(std::shared_ptr<GdiObject> object)
{
    ObjectTable& table = Table();
    platform::MutexLock lock(table.mutex);
    return reinterpret_cast<void*>(Insert(table, std::move(object)));
}

// The kind must match as well as the handle, which is what makes the callers' static casts valid.
// A null handle has key 0, which is never issued, and so finds nothing.
std::shared_ptr<GdiObject> FindObject(const void* handle, ObjectKind kind)
{
    ObjectTable& table = Table();
    platform::MutexLock lock(table.mutex);
    const auto found = table.objects.find(KeyOf(handle));
    if (found == table.objects.end() || found->second->kind != kind) return nullptr;
    return found->second;
}

std::shared_ptr<DeviceContextObject> FindDeviceContext(HDC handle)
{
    return std::static_pointer_cast<DeviceContextObject>(FindObject(handle, ObjectKind::DeviceContext));
}

bool RemoveObject(const void* handle, ObjectKind kind)
{
    ObjectTable& table = Table();
    // Locals are destroyed in reverse order, so the lock goes first. Destroying a font may take
    // the FreeType library's lock, which therefore does not happen under the table's mutex.
    std::shared_ptr<GdiObject> removed;  // released after the lock
    platform::MutexLock lock(table.mutex);
    const std::uintptr_t key = KeyOf(handle);
    // Tested before the kind, so a stock handle reports success whichever kind is asked for, and
    // the object stays in the table.
    if (key == table.stockBitmap || key == table.stockFont) return true;
    const auto found = table.objects.find(key);
    if (found == table.objects.end() || found->second->kind != kind) return false;
    removed = std::move(found->second);
    table.objects.erase(found);
    return true;
}

// Needs no lock, since the stock handles are set before Table() first returns.
HGDIOBJ StockBitmapHandle() { return reinterpret_cast<HGDIOBJ>(Table().stockBitmap); }

HGDIOBJ StockFontHandle() { return reinterpret_cast<HGDIOBJ>(Table().stockFont); }

}  // namespace platform::gdi
