/*
 * Splits a JPEG stream into its marker segments by following each length field from SOI to SOS,
 * then uses the end of that walk to cut out the entropy-coded bytes. A walk that fails leaves ok
 * false and gives the reason in error, while the segments accepted before the failure stay in the
 * list.
 */
#include "tests/common/jpeg/jpeg_segments.h"

namespace j82test {

std::uint16_t ReadBE16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint32_t ReadBE32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

SegmentWalk WalkSegments(const std::uint8_t* data, size_t size)
{
    SegmentWalk walk;
    if (size < 2 || data[0] != 0xFF || data[1] != 0xD8) {
        walk.error = "no SOI";
        return walk;
    }
    walk.segments.push_back({0xD8, 0, 2, 2});
    size_t pos = 2;
    while (true) {
        if (pos + 4 > size) {
            walk.error = "segment header cut off at " + std::to_string(pos);
            return walk;
        }
        if (data[pos] != 0xFF) {
            walk.error = "no marker at " + std::to_string(pos);
            return walk;
        }
        Segment s;
        s.marker = data[pos + 1];
        s.offset = pos;
        // The length field counts its own two bytes but not the marker, so 2 is added: a field of
        // 67 makes a segment of 69 bytes. A field below 2 fails the next check.
        s.length = 2 + ReadBE16(data + pos + 2);
        s.payload = pos + 4;
        if (s.length < 4 || pos + s.length > size) {
            walk.error = "segment at " + std::to_string(pos) + " runs past the data";
            return walk;
        }
        walk.segments.push_back(s);
        pos += s.length;
        if (s.marker == 0xDA) break;
    }
    walk.end = pos;
    walk.ok = true;
    return walk;
}

Bytes EntropyCodedData(const Bytes& stream)
{
    const SegmentWalk walk = WalkSegments(stream.data(), stream.size());
    // Two bytes must remain after SOS, so the FF D9 tested next cannot overlap the SOS segment.
    if (!walk.ok || stream.size() < walk.end + 2) return {};
    if (stream[stream.size() - 2] != 0xFF || stream[stream.size() - 1] != 0xD9) return {};
    return Bytes(stream.begin() + static_cast<long>(walk.end), stream.end() - 2);
}

}  // namespace j82test
