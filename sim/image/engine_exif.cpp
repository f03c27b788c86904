/*
 * Builds an Exif payload: a six-byte prefix, then a TIFF structure whose single directory holds an
 * orientation and, where the variant has them, make and model strings. TiffWriter puts the numbers
 * in the variant's byte order. The directory and the longer strings grow in separate buffers that
 * are joined at the end, so string offsets are computed ahead.
 */
#include "sim/image/engine_exif.h"

#include <array>

namespace sim {

namespace {

class TiffWriter {
public:
    explicit TiffWriter(bool bigEndian) : m_big(bigEndian) {}

    void U16(std::vector<std::uint8_t>& out, std::uint16_t v) const
    {
        const std::array<std::uint8_t, 2> b{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
        if (m_big) {
            out.insert(out.end(), {b[0], b[1]});
        } else {
            out.insert(out.end(), {b[1], b[0]});
        }
    }
    // U16 orders the bytes within each half, so just the halves are ordered here: 8 becomes 00 00
    // 00 08 or 08 00 00 00.
    void U32(std::vector<std::uint8_t>& out, std::uint32_t v) const
    {
        if (m_big) {
            U16(out, static_cast<std::uint16_t>(v >> 16));
            U16(out, static_cast<std::uint16_t>(v));
        } else {
            U16(out, static_cast<std::uint16_t>(v));
            U16(out, static_cast<std::uint16_t>(v >> 16));
        }
    }

private:
    const bool m_big;
};

constexpr std::uint16_t kTagOrientation = 0x0112;
constexpr std::uint16_t kTagMake = 0x010F;
constexpr std::uint16_t kTagModel = 0x0110;
constexpr std::uint16_t kTypeAscii = 2;
constexpr std::uint16_t kTypeShort = 3;

}  // namespace

std::vector<std::uint8_t> EngineExifPayload(const ExifVariant& variant)
{
    const TiffWriter w(variant.bigEndian);
    std::vector<const std::string*> strings;
    std::vector<std::uint16_t> tags;
    if (variant.make) {
        strings.push_back(&*variant.make);
        tags.push_back(kTagMake);
    }
    if (variant.model) {
        strings.push_back(&*variant.model);
        tags.push_back(kTagModel);
    }
    const auto entries = static_cast<std::uint16_t>(1 + strings.size());

    std::vector<std::uint8_t> tiff;
    tiff.insert(tiff.end(), variant.bigEndian ? std::initializer_list<std::uint8_t>{'M', 'M'}
                                              : std::initializer_list<std::uint8_t>{'I', 'I'});
    w.U16(tiff, 42);
    // The directory follows this 8-byte header directly. Offsets count from the byte-order mark,
    // not from the prefix added last.
    w.U32(tiff, 8);
    w.U16(tiff, entries);
    // Values that do not fit an entry follow the IFD and its next-IFD offset.
    std::uint32_t valueAt = 8 + 2 + 12u * entries + 4;
    std::vector<std::uint8_t> values;

    w.U16(tiff, kTagOrientation);
    w.U16(tiff, kTypeShort);
    w.U32(tiff, 1);
    // A SHORT fills the first two bytes of the four-byte value field in either byte order, so
    // padding follows it; U32 would misplace it when big-endian.
    w.U16(tiff, 1);
    w.U16(tiff, 0);
    for (std::size_t i = 0; i < strings.size(); ++i) {
        const std::string& s = *strings[i];
        const auto count = static_cast<std::uint32_t>(s.size() + 1);
        w.U16(tiff, tags[i]);
        w.U16(tiff, kTypeAscii);
        w.U32(tiff, count);
        // The count includes the closing zero, so three characters fit in the entry and four do
        // not.
        if (count <= 4) {
            std::array<std::uint8_t, 4> inline4{};
            for (std::size_t k = 0; k < s.size(); ++k) inline4[k] = static_cast<std::uint8_t>(s[k]);
            tiff.insert(tiff.end(), inline4.begin(), inline4.end());
        } else {
            // With both strings present the values start at 50; a four-character make takes 5
            // bytes plus 1 of padding, so a long model lands at 56.
            w.U32(tiff, valueAt + static_cast<std::uint32_t>(values.size()));
            values.insert(values.end(), s.begin(), s.end());
            values.push_back(0);
            if (values.size() % 2 != 0) values.push_back(0);  // TIFF values start on word boundaries
        }
    }
    w.U32(tiff, 0);
    tiff.insert(tiff.end(), values.begin(), values.end());

    std::vector<std::uint8_t> payload{'E', 'x', 'i', 'f', 0, 0};
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

}  // namespace sim
