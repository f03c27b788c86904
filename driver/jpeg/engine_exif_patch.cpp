#include "driver/jpeg/engine_exif_patch.h"

#include <cstring>
#include <optional>

#include "driver/common/byte_order.h"
#include "driver/jpeg/exif_segment.h"

namespace {

constexpr size_t kTiffFromExif = 6;  // "Exif", 00, 00
constexpr size_t kIfd0FromTiff = 8;

// Numbers of the TIFF structure, in its own byte order.
class TiffByteOrder {
public:
    explicit TiffByteOrder(bool bigEndian) : m_bigEndian(bigEndian) {}

    DWORD ReadDword(const BYTE* p) const { return m_bigEndian ? LoadBE32(p) : LoadLE32(p); }
    void WriteWord(BYTE* p, WORD value) const { m_bigEndian ? StoreBE16(p, value) : StoreLE16(p, value); }
    void WriteDword(BYTE* p, DWORD value) const { m_bigEndian ? StoreBE32(p, value) : StoreLE32(p, value); }

private:
    bool m_bigEndian;
};

// An IFD entry of one of the two strings, as found in the data.
struct StringEntry {
    bool found = false;
    size_t position = 0;  // of the entry's tag
    DWORD count = 0;
    DWORD valueOffset = 0;
};

// What is done with one string.
struct StringPlan {
    const std::string* text = nullptr;
    StringEntry entry;
    size_t room = 0;
    bool grows = false;    // room exceeds the entry's count (or the entry is missing)
    bool inPlace = false;  // found and fits: overwrite the value where it is
};

size_t FindBytes(const BYTE* data, size_t begin, size_t end, const BYTE* pattern, size_t length)
{
    for (size_t i = begin; i + length <= end; ++i) {
        if (std::memcmp(data + i, pattern, length) == 0) return i;
    }
    return end;
}

// The entry head (tag, ASCII type) in [begin, end); the count and value
// offset behind it must lie within the data read. nullopt: cut off.
std::optional<StringEntry> FindStringEntry(const BYTE* data, size_t begin, size_t end, size_t dataSize, WORD tag,
                                           const TiffByteOrder& order)
{
    BYTE head[4];
    order.WriteWord(head, tag);
    order.WriteWord(head + 2, kTiffTypeAscii);
    StringEntry entry;
    const size_t at = FindBytes(data, begin, end, head, sizeof(head));
    if (at == end) return entry;
    if (at + kIfdEntryBytes > dataSize) return std::nullopt;
    entry.found = true;
    entry.position = at;
    entry.count = order.ReadDword(data + at + 4);
    entry.valueOffset = order.ReadDword(data + at + 8);
    return entry;
}

StringPlan PlanString(const std::string& text, const StringEntry& entry)
{
    StringPlan plan;
    plan.text = &text;
    plan.entry = entry;
    plan.room = EngineExifStringRoom(text.size());
    plan.grows = plan.room > (entry.found ? size_t{entry.count} : size_t{0});
    plan.inPlace = entry.found && !plan.grows;
    return plan;
}

size_t GrowthOf(const StringPlan& plan)
{
    if (!plan.grows) return 0;
    return plan.room + (plan.entry.found ? 0 : kIfdEntryBytes);
}

// An in-place value must lie inside the data after IFD0's start.
bool InPlaceValueFits(const StringPlan& plan, size_t tiffStart, size_t ifd0Start, size_t patchedSize)
{
    if (!plan.inPlace) return true;
    const size_t at = tiffStart + plan.entry.valueOffset;
    return at >= ifd0Start && at <= patchedSize && plan.text->size() + 1 <= patchedSize - at;
}

void WriteString(BYTE* chunk, size_t at, const std::string& text)
{
    std::memcpy(chunk + at, text.data(), text.size());
    chunk[at + text.size()] = 0;
}

}  // namespace

size_t EngineExifFirstReadSize(const std::string& make, const std::string& model)
{
    const size_t rooms = EngineExifStringRoom(make.size()) + EngineExifStringRoom(model.size());
    if (make.size() >= kEngineExifReadBudget || model.size() >= kEngineExifReadBudget || rooms >= kEngineExifReadBudget)
        return 0;
    return (kEngineExifReadBudget - rooms) / kEngineJpegReadUnit * kEngineJpegReadUnit;
}

EngineExifPatch PatchEngineExif(BYTE* chunk, size_t dataSize, size_t capacity, const std::string& make,
                                const std::string& model)
{
    const EngineExifPatch skipped{false, dataSize};
    if (chunk == nullptr || dataSize > capacity) return skipped;

    // 1. Exif identifier, APP1 length, TIFF header, IFD0.
    static const BYTE kExif[4] = {'E', 'x', 'i', 'f'};
    const size_t exif = FindBytes(chunk, 0, dataSize, kExif, sizeof(kExif));
    if (exif == dataSize || exif < 2) return skipped;
    const size_t app1Length = (size_t{chunk[exif - 2]} << 8) | chunk[exif - 1];
    const size_t tiff = exif + kTiffFromExif;
    const size_t ifd0 = tiff + kIfd0FromTiff;
    if (ifd0 > dataSize) return skipped;
    const TiffByteOrder order(chunk[tiff] == 'M');

    // 2. The tail.
    size_t tail = ifd0;
    while (tail < dataSize && chunk[tail] != 0xFF) ++tail;
    if (tail == dataSize) return skipped;

    // 3. The two entries.
    const auto makeEntry = FindStringEntry(chunk, ifd0, tail, dataSize, kTiffTagMake, order);
    const auto modelEntry = FindStringEntry(chunk, ifd0, tail, dataSize, kTiffTagModel, order);
    if (!makeEntry || !modelEntry) return skipped;
    const StringPlan makePlan = PlanString(make, *makeEntry);
    const StringPlan modelPlan = PlanString(model, *modelEntry);

    // 4. Growth, and every bound before anything is written.
    const size_t growth = GrowthOf(makePlan) + GrowthOf(modelPlan);
    if (growth > capacity - dataSize) return skipped;
    if (app1Length + growth > 0xFFFF) return skipped;
    const size_t patchedSize = dataSize + growth;
    if (!InPlaceValueFits(makePlan, tiff, ifd0, patchedSize) || !InPlaceValueFits(modelPlan, tiff, ifd0, patchedSize))
        return skipped;

    // 5. Open the room at the old tail.
    if (growth > 0) {
        std::memmove(chunk + tail + growth, chunk + tail, dataSize - tail);
        std::memset(chunk + tail, 0, growth);
        const size_t newLength = app1Length + growth;
        chunk[exif - 2] = static_cast<BYTE>(newLength >> 8);
        chunk[exif - 1] = static_cast<BYTE>(newLength & 0xFF);
    }

    // 6. The strings.
    size_t next = tail;
    for (const StringPlan* plan : {&makePlan, &modelPlan}) {
        if (plan->inPlace) {
            WriteString(chunk, tiff + plan->entry.valueOffset, *plan->text);
        } else if (plan->grows && plan->entry.found) {
            BYTE* entry = chunk + plan->entry.position;
            order.WriteDword(entry + 4, static_cast<DWORD>(plan->text->size() + 1));
            order.WriteDword(entry + 8, static_cast<DWORD>(next - tiff));
            WriteString(chunk, next, *plan->text);
            next += plan->room;
        }
    }
    return {true, patchedSize};
}
