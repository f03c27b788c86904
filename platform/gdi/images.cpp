/*
 * Decodes bitmaps and icons from module resources into pixel models, cuts bitmaps into image lists
 * and keeps them all in one process-wide table. LoadImageW finds a resource, decodes it with
 * DecodeDib or DecodeIcon and stores the result with AddImage; later calls reach it through
 * FindImage or RemoveImage, which also check its kind. Entries are shared pointers, so one in use
 * outlives its removal. Bitmaps and icons do not change once stored and are read without a lock; a
 * list's images need the entry's lock. The table's lock may be taken while an entry's is held,
 * never the reverse.
 */
#include "platform/gdi/images.h"

#include <map>
#include <memory>
#include <variant>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/resources.h"
#include "platform/base/win_errors.h"

namespace platform::gdi {

namespace {

struct ImageList {
    int width = 0;
    int height = 0;
    bool masked = false;
    std::vector<ImageModel> images;
};

enum class ImageKind { Bitmap, Icon, List };

// The kind decides which alternative the variant holds: an ImageModel for Bitmap and Icon, an
// ImageList for List. Callers rely on this pairing, since std::get throws on a mismatch.
struct ImageEntry {
    ImageKind kind;
    std::variant<ImageModel, ImageList> object;
    platform::Mutex lock;  // guards a list's images
};

// Handles by value; values are never used twice.
struct ImageTable {
    // Guards the entries and the next handle; held only to look one up, add or remove it.
    platform::Mutex lock;
    std::map<ULONG_PTR, std::shared_ptr<ImageEntry>> entries J82_GUARDED_BY(lock);
    ULONG_PTR next J82_GUARDED_BY(lock) = 0x1C000;
};

ImageTable& Images()
{
    static auto* table = new ImageTable();  // lives to process end
    return *table;
}

// The handle is the table key itself, not an address: the first is 0x1C000, the next 0x1C004.
// Nothing may dereference it.
void* AddImage(ImageKind kind, std::variant<ImageModel, ImageList> object)
{
    ImageTable& t = Images();
    platform::MutexLock hold(t.lock);
    const ULONG_PTR value = t.next;
    t.next += 4;
    // The entry is filled before it enters the table, and the table's lock is held throughout, so
    // no other thread can find it half built.
    auto entry = std::make_shared<ImageEntry>();
    entry->kind = kind;
    entry->object = std::move(object);
    t.entries.emplace(value, std::move(entry));
    return reinterpret_cast<void*>(value);
}

// Null for an unknown handle, a null one or one of another kind. The table's lock is released on
// return; the shared pointer alone keeps the entry alive for the caller.
std::shared_ptr<ImageEntry> FindImage(const void* handle, ImageKind kind)
{
    ImageTable& t = Images();
    platform::MutexLock hold(t.lock);
    const auto it = t.entries.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.entries.end() || it->second->kind != kind) return nullptr;
    return it->second;
}

bool RemoveImage(const void* handle, ImageKind kind)
{
    ImageTable& t = Images();
    platform::MutexLock hold(t.lock);
    const auto it = t.entries.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.entries.end() || it->second->kind != kind) return false;
    // Drops only the table's reference. A call that found the entry earlier can finish with it,
    // and the last holder frees it.
    t.entries.erase(it);
    return true;
}

size_t CountImages(ImageKind kind)
{
    ImageTable& t = Images();
    platform::MutexLock hold(t.lock);
    size_t count = 0;
    for (const auto& [value, entry] : t.entries) count += entry->kind == kind ? 1 : 0;
    return count;
}

// Little-endian fields of bytes, every read checked against the size held.
class ImageBytes {
public:
    ImageBytes(const unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    // Subtracts rather than adds, so a huge offset or count cannot wrap around: with 100 bytes
    // held, offset 90 and count 20 fail because 20 > 10.
    bool Holds(size_t offset, size_t count) const { return offset <= m_size && count <= m_size - offset; }
    // The readers and From do not test bounds themselves; a Holds call covering the range must
    // have succeeded first. Assembling single bytes also avoids any alignment requirement.
    std::uint32_t U32(size_t at) const
    {
        return static_cast<std::uint32_t>(m_data[at]) | (static_cast<std::uint32_t>(m_data[at + 1]) << 8) |
               (static_cast<std::uint32_t>(m_data[at + 2]) << 16) | (static_cast<std::uint32_t>(m_data[at + 3]) << 24);
    }
    std::uint16_t U16(size_t at) const { return static_cast<std::uint16_t>(m_data[at] | (m_data[at + 1] << 8)); }
    std::uint8_t U8(size_t at) const { return m_data[at]; }
    ImageBytes From(size_t offset, size_t count) const { return ImageBytes(m_data + offset, count); }

private:
    const unsigned char* m_data;
    size_t m_size;
};

// A DIB: header, colour table, rows (bottom-up for a positive height). An
// icon image holds twice its height: the colour rows, then the 1-bit mask.
std::optional<ImageModel> DecodeDib(const ImageBytes& dib, bool withMask)
{
    constexpr size_t kHeader = 40;
    // Headers longer than 40 bytes are accepted: only the first 40 are interpreted, and the colour
    // table is looked for after the full stated length.
    if (!dib.Holds(0, kHeader) || dib.U32(0) < kHeader) return std::nullopt;
    const auto width = static_cast<std::int32_t>(dib.U32(4));
    auto height = static_cast<std::int32_t>(dib.U32(8));
    const int bits = dib.U16(14);
    // The height limit is twice the width limit because an icon's height counts colour and mask
    // rows together. The lower bound also keeps the negation below from overflowing.
    if (dib.U32(16) != BI_RGB || width <= 0 || width > 4096 || height == 0 || height > 8192 || height < -8192)
        return std::nullopt;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return std::nullopt;
    const bool bottomUp = height > 0;
    if (!bottomUp) height = -height;
    // An icon of 32 rows states a height of 64; an odd height cannot be split into two equal
    // halves.
    if (withMask) {
        if (height % 2 != 0) return std::nullopt;
        height /= 2;
    }
    size_t colours = dib.U32(32);
    // A count of zero means a full table for indexed formats, so 4 bits give 16 entries. For 24
    // and 32 bits a stated table is not used, but its bytes are still skipped to reach the rows.
    if (colours == 0 && bits <= 8) colours = size_t{1} << bits;
    const size_t table = dib.U32(0);
    const size_t rowsAt = table + colours * 4;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, or 15 bytes, and take 16. The
    // mask is padded by the same rule at 1 bit per pixel, so 33 pixels take 8 bytes.
    const size_t rowBytes = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
    const size_t maskRowBytes = (static_cast<size_t>(width) + 31) / 32 * 4;
    const size_t rows = static_cast<size_t>(height);
    // This one check covers every read below: the colour table lies before rowsAt, and the mask
    // rows follow the colour rows. It must stay ahead of the allocation and the loops.
    if (!dib.Holds(rowsAt, rowBytes * rows + (withMask ? maskRowBytes * rows : 0))) return std::nullopt;

    ImageModel image;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bits;
    image.pixels.resize(static_cast<size_t>(width) * rows);
    image.transparent.assign(image.pixels.size(), 0);
    for (size_t y = 0; y < rows; ++y) {
        // Output row y is counted from the top. With 3 bottom-up rows, y = 0 reads stored row 2.
        const size_t stored = bottomUp ? rows - 1 - y : y;
        const size_t row = rowsAt + stored * rowBytes;
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            std::uint32_t argb = 0xFF000000u;
            if (bits == 24 || bits == 32) {
                const size_t at = row + x * static_cast<size_t>(bits / 8);
                argb = (static_cast<std::uint32_t>(dib.U8(at + 2)) << 16) |
                       (static_cast<std::uint32_t>(dib.U8(at + 1)) << 8) | dib.U8(at);
                // Only 32-bit pixels bring their own alpha, kept exactly as stored; all other
                // depths become opaque.
                argb |= bits == 32 ? static_cast<std::uint32_t>(dib.U8(at + 3)) << 24 : 0xFF000000u;
            } else {
                const size_t bit = x * static_cast<size_t>(bits);
                const unsigned byte = dib.U8(row + bit / 8);
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and
                // takes the high half of the byte, x = 1 shifts by 0 and takes the low half.
                const unsigned index = (byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
                // A table may be shorter than the depth allows; an index beyond it would read row
                // data as a colour, so the whole image is refused.
                if (index >= colours) return std::nullopt;
                const size_t entry = table + index * 4;
                argb = 0xFF000000u | (static_cast<std::uint32_t>(dib.U8(entry + 2)) << 16) |
                       (static_cast<std::uint32_t>(dib.U8(entry + 1)) << 8) | dib.U8(entry);
            }
            image.pixels[y * static_cast<size_t>(width) + x] = argb;
        }
        if (withMask) {
            // The mask rows start after all colour rows and run in the same vertical order, hence
            // the same stored index.
            const size_t mask = rowsAt + rows * rowBytes + stored * maskRowBytes;
            for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
                // A set mask bit marks the pixel transparent; its colour in pixels is left as
                // decoded.
                if ((dib.U8(mask + x / 8) >> (7 - x % 8)) & 1)
                    image.transparent[y * static_cast<size_t>(width) + x] = 1;
            }
        }
    }
    return image;
}

// The image of an icon file with that size and the most bits per pixel.
std::optional<ImageModel> DecodeIcon(const ImageBytes& file, int cx, int cy)
{
    // The 6-byte directory header holds a zero word, the type (1 for icons) and the number of
    // 16-byte entries that follow.
    if (!file.Holds(0, 6) || file.U16(0) != 0 || file.U16(2) != 1) return std::nullopt;
    const size_t count = file.U16(4);
    if (!file.Holds(6, count * 16)) return std::nullopt;
    std::optional<size_t> best;
    int bestBits = -1;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = 6 + i * 16;
        // A size byte cannot express 256, so the format writes it as 0.
        const int width = file.U8(entry) == 0 ? 256 : file.U8(entry);
        const int height = file.U8(entry + 1) == 0 ? 256 : file.U8(entry + 1);
        const int bits = file.U16(entry + 6);
        // The strict comparison keeps the first of several entries with equal depth. Starting from
        // -1 lets an entry that states 0 bits be chosen too.
        if (width == cx && height == cy && bits > bestBits) {
            best = entry;
            bestBits = bits;
        }
    }
    if (!best) return std::nullopt;
    const size_t size = file.U32(*best + 8);
    const size_t offset = file.U32(*best + 12);
    if (!file.Holds(offset, size)) return std::nullopt;
    auto image = DecodeDib(file.From(offset, size), true);
    // The directory's size is only a claim; the decoded image, with its height already halved,
    // must agree with it.
    if (!image || image->width != cx || image->height != cy) return std::nullopt;
    return image;
}

}  // namespace

// Returns a copy of the model, which stays valid after the bitmap is deleted.
std::optional<ImageModel> BitmapModel(HBITMAP bitmap)
{
    const auto entry = FindImage(bitmap, ImageKind::Bitmap);
    if (!entry) return std::nullopt;
    return std::get<ImageModel>(entry->object);
}

std::optional<ImageModel> IconModel(HICON icon)
{
    const auto entry = FindImage(icon, ImageKind::Icon);
    if (!entry) return std::nullopt;
    return std::get<ImageModel>(entry->object);
}

size_t LiveIconCount() { return CountImages(ImageKind::Icon); }
size_t LiveImageListCount() { return CountImages(ImageKind::List); }

bool DeleteColourBitmap(HGDIOBJ object) { return RemoveImage(object, ImageKind::Bitmap); }

}  // namespace platform::gdi

using platform::gdi::ImageModel;

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags)
{
    if (type != IMAGE_BITMAP && type != IMAGE_ICON) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const HRSRC resource = FindResourceW(instance, name, type == IMAGE_BITMAP ? u"BITMAP" : u"ICON");
    if (resource == nullptr) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(instance, resource)));
    // Missing data becomes an empty range, which both decoders refuse at their first Holds, so it
    // ends in ERROR_INVALID_DATA.
    const platform::gdi::ImageBytes bytes(data, data == nullptr ? 0 : SizeofResource(instance, resource));
    std::optional<ImageModel> image;
    if (type == IMAGE_BITMAP) {
        image = platform::gdi::DecodeDib(bytes, false);
    } else {
        // Each dimension defaults on its own: cx = 0 with cy = 16 asks for 32 x 16. Without the
        // flag a 0 matches no entry, because a stored 0 was read as 256.
        if ((flags & LR_DEFAULTSIZE) != 0 && cx == 0) cx = 32;
        if ((flags & LR_DEFAULTSIZE) != 0 && cy == 0) cy = 32;
        image = platform::gdi::DecodeIcon(bytes, cx, cy);
    }
    if (!image) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return platform::gdi::AddImage(
        type == IMAGE_BITMAP ? platform::gdi::ImageKind::Bitmap : platform::gdi::ImageKind::Icon, std::move(*image));
}

BOOL DestroyIcon(HICON icon)
{
    if (platform::gdi::RemoveImage(icon, platform::gdi::ImageKind::Icon)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// The initial and grow counts are ignored, as the vector grows by itself. A refused size gives
// null without setting the last error.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int)
{
    if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
    platform::gdi::ImageList list;
    list.width = cx;
    list.height = cy;
    list.masked = (flags & ILC_MASK) != 0;
    return static_cast<HIMAGELIST>(platform::gdi::AddImage(platform::gdi::ImageKind::List, std::move(list)));
}

int ImageList_AddMasked(HIMAGELIST handle, HBITMAP bitmap, COLORREF mask)
{
    const auto listEntry = platform::gdi::FindImage(handle, platform::gdi::ImageKind::List);
    const auto bitmapEntry = platform::gdi::FindImage(bitmap, platform::gdi::ImageKind::Bitmap);
    if (!listEntry || !bitmapEntry) return -1;
    // Only the list is locked: the bitmap's pixels do not change, and its shared pointer keeps
    // them alive if the handle is deleted meanwhile.
    platform::MutexLock hold(listEntry->lock);
    auto& list = std::get<platform::gdi::ImageList>(listEntry->object);
    const ImageModel& source = std::get<ImageModel>(bitmapEntry->object);
    // The bitmap must hold at least one whole image, so success adds one or more. Rows below the
    // list's height are ignored.
    if (source.height < list.height || source.width < list.width) return -1;
    // The mask colour as the pixels hold it (COLORREF is red in the low byte).
    const std::uint32_t maskRgb = ((mask & 0xFF) << 16) | (mask & 0xFF00) | ((mask >> 16) & 0xFF);
    const int first = static_cast<int>(list.images.size());
    // Columns that do not fill a whole image are dropped: a bitmap 40 wide cut into images of 16
    // gives those at 0 and 16 and leaves the last 8.
    for (int left = 0; left + list.width <= source.width; left += list.width) {
        ImageModel image;
        image.width = list.width;
        image.height = list.height;
        image.bitsPerPixel = 32;
        for (int y = 0; y < list.height; ++y) {
            for (int x = 0; x < list.width; ++x) {
                const std::uint32_t pixel = source.pixels[static_cast<size_t>(y) * static_cast<size_t>(source.width) +
                                                          static_cast<size_t>(left + x)];
                // Alpha is left out of the comparison. A list made without ILC_MASK has no
                // transparent pixels, whatever mask is passed.
                const bool clear = list.masked && (pixel & 0xFFFFFF) == maskRgb;
                // Transparent pixels become 0 and all others fully opaque, so alpha from a 32-bit
                // source is not carried over.
                image.pixels.push_back(clear ? 0u : (pixel | 0xFF000000u));
                image.transparent.push_back(clear ? 1 : 0);
            }
        }
        list.images.push_back(std::move(image));
    }
    return first;
}

int ImageList_GetImageCount(HIMAGELIST handle)
{
    const auto entry = platform::gdi::FindImage(handle, platform::gdi::ImageKind::List);
    if (!entry) return 0;
    platform::MutexLock hold(entry->lock);
    return entry ? static_cast<int>(std::get<platform::gdi::ImageList>(entry->object).images.size()) : 0;
}

HICON ImageList_GetIcon(HIMAGELIST handle, int index, UINT)
{
    const auto entry = platform::gdi::FindImage(handle, platform::gdi::ImageKind::List);
    if (!entry) return nullptr;
    platform::MutexLock hold(entry->lock);
    const auto& list = std::get<platform::gdi::ImageList>(entry->object);
    if (index < 0 || static_cast<size_t>(index) >= list.images.size()) return nullptr;
    // The image is copied into a new entry, so the icon does not depend on the list afterwards.
    // AddImage takes the table's lock while the list's is still held.
    return static_cast<HICON>(
        platform::gdi::AddImage(platform::gdi::ImageKind::Icon, list.images[static_cast<size_t>(index)]));
}

BOOL ImageList_Destroy(HIMAGELIST handle)
{
    return platform::gdi::RemoveImage(handle, platform::gdi::ImageKind::List) ? TRUE : FALSE;
}
