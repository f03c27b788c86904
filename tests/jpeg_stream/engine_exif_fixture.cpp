/*
 * Builds the start of a JPEG stream in memory for tests that need an Exif segment in a chosen byte
 * order. BuildEngineExif first collects the IFD entries, then goes over them twice, once to write
 * the entries and once for their values, and puts the Exif signature in front. EngineStreamStart
 * wraps such a payload in SOI and APP1 and appends a tail, for instance the one from SampleTail.
 */
#include "tests/jpeg_stream/engine_exif_fixture.h"

#include <vector>

namespace j82test {

namespace {

class OrderedWriter {
public:
    explicit OrderedWriter(bool bigEndian) : m_bigEndian(bigEndian) {}
    void Put16(Bytes& out, std::uint16_t v) const
    {
        if (m_bigEndian) {
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
        } else {
            out.push_back(static_cast<std::uint8_t>(v));
            out.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    }
    void Put32(Bytes& out, std::uint32_t v) const
    {
        for (int i = 0; i < 4; ++i) {
            const int shift = m_bigEndian ? 24 - 8 * i : 8 * i;
            out.push_back(static_cast<std::uint8_t>(v >> shift));
        }
    }

private:
    bool m_bigEndian;
};

struct Entry {
    std::uint16_t tag;
    std::uint16_t type;
    std::uint32_t count;
    std::uint32_t inlineValue;  // when no data
    Bytes data;                 // stored by offset when not empty
};

}  // namespace

Bytes BuildEngineExif(const EngineExifOptions& o)
{
    const OrderedWriter w(o.bigEndian);
    std::vector<Entry> entries;
    // A SHORT sits in the first two bytes of the four-byte value field, so the word differs by
    // byte order: it comes out as 00 01 00 00 or as 01 00 00 00.
    entries.push_back({0x0112, 3, 1, o.bigEndian ? 0x00010000u : 0x00000001u, {}});
    auto ascii = [](const std::string& text, std::uint32_t spare) {
        Bytes data(text.begin(), text.end());
        // At least one zero goes in, so the data is not empty even for an empty string and the
        // entry is written with an offset.
        data.insert(data.end(), 1 + spare, 0);
        if (data.size() % 2 != 0) data.push_back(0);  // word alignment, beyond the count
        return data;
    };
    if (o.make)
        entries.push_back(
            {0x010F, 2, static_cast<std::uint32_t>(o.make->size() + 1 + o.makeSpare), 0, ascii(*o.make, o.makeSpare)});
    if (o.model)
        entries.push_back({0x0110, 2, static_cast<std::uint32_t>(o.model->size() + 1 + o.modelSpare), 0,
                           ascii(*o.model, o.modelSpare)});
    Bytes rational;
    w.Put32(rational, 300);
    w.Put32(rational, 1);
    entries.push_back({0x011A, 5, 1, 0, rational});

    Bytes tiff;
    tiff.push_back(o.bigEndian ? 'M' : 'I');
    tiff.push_back(o.bigEndian ? 'M' : 'I');
    w.Put16(tiff, 42);
    w.Put32(tiff, 8);
    w.Put16(tiff, static_cast<std::uint16_t>(entries.size()));
    // Offsets count from the TIFF header: 8 bytes of header, 2 of entry count, 12 per entry and 4
    // for the next IFD. Four entries put the first value at 62; a Make of "AB" takes 4 bytes
    // there, so Model follows at 66.
    std::uint32_t valueAt = static_cast<std::uint32_t>(8 + 2 + 12 * entries.size() + 4);
    for (const Entry& e : entries) {
        w.Put16(tiff, e.tag);
        w.Put16(tiff, e.type);
        w.Put32(tiff, e.count);
        if (e.data.empty()) {
            w.Put32(tiff, e.inlineValue);
        } else {
            w.Put32(tiff, valueAt);
            valueAt += static_cast<std::uint32_t>(e.data.size());
        }
    }
    w.Put32(tiff, 0);
    // Must keep the order of the loop above, which has already written the offsets.
    for (const Entry& e : entries) tiff.insert(tiff.end(), e.data.begin(), e.data.end());

    Bytes payload = {'E', 'x', 'i', 'f', 0, 0};
    // Reserved first: without it g++ 12 at -O2 falsely reports the inlined
    // insert's copy as out of bounds (-Warray-bounds).
    payload.reserve(payload.size() + tiff.size());
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

Bytes EngineStreamStart(const Bytes& app1Payload, const Bytes& tail)
{
    Bytes stream = {0xFF, 0xD8, 0xFF, 0xE1};
    // The length counts its own two bytes but not the marker: a payload of 82 bytes gives 84.
    const size_t length = app1Payload.size() + 2;
    stream.push_back(static_cast<std::uint8_t>(length >> 8));
    stream.push_back(static_cast<std::uint8_t>(length));
    stream.insert(stream.end(), app1Payload.begin(), app1Payload.end());
    stream.insert(stream.end(), tail.begin(), tail.end());
    return stream;
}

Bytes SampleTail()
{
    // 0x43 is 67: the length itself, the table byte and 64 steps. No later byte is 0xFF, so the
    // tail holds no second marker.
    Bytes tail = {0xFF, 0xDB, 0x00, 0x43, 0x00};
    for (int i = 0; i < 64; ++i) tail.push_back(static_cast<std::uint8_t>(1 + i));
    for (int i = 0; i < 40; ++i) tail.push_back(static_cast<std::uint8_t>(0x30 + i % 7));
    return tail;
}

}  // namespace j82test
