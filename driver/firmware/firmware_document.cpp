/*
 * Turns the client's Firmware document into image sizes and offsets, and tests such a layout
 * against the size of the block. Reading knows nothing of the block: it refuses malformed numbers,
 * images that are too small and negative offsets. FirmwareLayoutFits does the rest, so a layout
 * must pass both before its offsets may be used as pointers.
 */
#include "driver/firmware/firmware_document.h"

#include <string>
#include <string_view>

#include "support/xml/msxml6_store_stl.h"

namespace {

// Images are larger than their identification.
constexpr std::uint64_t kMinimumImageSizeExclusive = 32;
constexpr std::uint64_t kLargestImage = kLargestFirmwareImage;

// A decimal number of the attribute: none for a missing attribute or a text
// that is not a whole number of the 64-bit range (the caller's -1).
std::optional<std::int64_t> NumberOf(MSXML6StoreSTL& store, const char16_t* name)
{
    std::u16string text;
    if (!store.GetAttribute(name, text)) return std::nullopt;
    std::u16string_view t = text;
    bool negative = false;
    if (!t.empty() && (t[0] == u'-' || t[0] == u'+')) {
        negative = t[0] == u'-';
        t.remove_prefix(1);
    }
    // A sign alone is no number. Blanks are refused too, by the digit test below.
    if (t.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char16_t c : t) {
        if (c < u'0' || c > u'9') return std::nullopt;
        const unsigned digit = static_cast<unsigned>(c - u'0');
        // Tested before the multiplication, so value never passes INT64_MAX: after
        // 922337203685477580 a digit 7 is still taken, an 8 is refused. The negation below
        // therefore cannot overflow either.
        if (value > (static_cast<std::uint64_t>(INT64_MAX) - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

struct ImagePlace {
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

// Sets failure to the text of the first step that fails and leaves it alone on success. The
// context must be set first, since the attributes are read from the element it selects.
std::optional<ImagePlace> ReadImage(MSXML6StoreSTL& store, const char16_t* path, const char16_t*& failure,
                                    const char16_t* contextFailure, const char16_t* sizeFailure,
                                    const char16_t* offsetFailure)
{
    if (!store.SetContext(path)) {
        failure = contextFailure;
        return std::nullopt;
    }
    const std::int64_t size = NumberOf(store, u"Size").value_or(-1);
    // A missing or malformed Size arrives as -1 and fails here as well; 32 is refused, 33
    // accepted.
    if (size <= static_cast<std::int64_t>(kMinimumImageSizeExclusive)) {
        failure = sizeFailure;
        return std::nullopt;
    }
    const std::int64_t offset = NumberOf(store, u"Offset").value_or(-1);
    if (offset < 0) {
        failure = offsetFailure;
        return std::nullopt;
    }
    return ImagePlace{static_cast<std::uint64_t>(size), static_cast<std::uint64_t>(offset)};
}

bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t blockSize)
{
    // Subtracts instead of adding, because offset + size could wrap around. In a block of 100,
    // offset 90 leaves 10 bytes, so a size of 20 is refused.
    return offset <= blockSize && size <= blockSize - offset;
}

}  // namespace

FirmwareDocumentReading ReadFirmwareDocument(const WCHAR* document, bool hasSlave)
{
    FirmwareDocumentReading reading;
    MSXML6StoreSTL store;
    if (document == nullptr || !store.Initialize() || !store.ParseXML(document)) {
        reading.failure = u"WriteFirmware failed because ParseXML failed";
        return reading;
    }
    const auto master = ReadImage(store, u"/Firmware/Master", reading.failure,
                                  u"WriteFirmware failed because SetContext(/Firmware/Master)",
                                  u"WriteFirmware failed because GetAttribute(Master/Size)",
                                  u"WriteFirmware failed because GetAttribute(Master/Offset)");
    if (!master) return reading;
    FirmwareLayout layout;
    layout.masterSize = master->size;
    layout.masterOffset = master->offset;
    // Without a slave its size stays 0, and FirmwareLayoutFits then demands that the master fill
    // the whole block.
    if (hasSlave) {
        const auto slave = ReadImage(store, u"/Firmware/Slave", reading.failure,
                                     u"WriteFirmware failed because SetContext(/Firmware/Slave)",
                                     u"WriteFirmware failed because GetAttribute(Slave/Size)",
                                     u"WriteFirmware failed because GetAttribute(Slave/Offset)");
        if (!slave) return reading;
        layout.slaveSize = slave->size;
        layout.slaveOffset = slave->offset;
    }
    reading.layout = layout;
    return reading;
}

bool FirmwareLayoutFits(const FirmwareLayout& layout, std::uint64_t blockSize)
{
    const std::uint64_t ms = layout.masterSize;
    const std::uint64_t mo = layout.masterOffset;
    const std::uint64_t ss = layout.slaveSize;
    const std::uint64_t so = layout.slaveOffset;
    // The first test keeps the subtraction from wrapping. In a block of 1000, a master of 600
    // needs a slave of exactly 400.
    if (ms > blockSize || ss != blockSize - ms) return false;
    // Together with the checks below this leaves no gap between the images: with that master at 0,
    // a slave at 500 overlaps it, one at 601 runs past the block, and only 600 passes.
    if (mo != 0 && so != 0) return false;
    if (!Inside(mo, ms, blockSize) || !Inside(so, ss, blockSize)) return false;
    // Both inside the block: the ends below cannot overflow.
    if (ss != 0 && mo < so + ss && so < mo + ms) return false;
    return ms <= kLargestImage && ss <= kLargestImage;
}
