/*
 * Checks the patch that puts new Make and Model strings into the first chunk of an engine's JPEG
 * stream, and the functions that size the first read for it. Streams come from the fixture or from
 * libjpeg; after the patch the tests read the APP1 segment back, follow its length to the next
 * marker and compare the growth with a figure worked out here rather than by the driver's own room
 * function. Damaged or cramped input must leave the buffer as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "driver/jpeg/engine_exif_patch.h"
#include "tests/common/jpeg/jpeg_segments.h"
#include "tests/common/jpeg/libjpeg_codec.h"
#include "tests/common/jpeg/tiff_reader.h"
#include "tests/jpeg_stream/engine_exif_fixture.h"

namespace {

using j82test::Bytes;
using j82test::EngineExifOptions;

constexpr size_t kApp1At = 2;  // after SOI
constexpr size_t kExifAt = 6;  // after SOI, APP1 marker and length
constexpr size_t kTiffAt = kExifAt + 6;

// The growth the patch must make for one string: its room when that exceeds
// the entry's count, plus an entry's 12 bytes when the entry is missing.
size_t ExpectedGrowth(const std::optional<std::string>& old, std::uint32_t spare, const std::string& text)
{
    // The string and its zero, rounded up to a multiple of 4: 6 characters give 8, 18 give 20 and
    // an empty string gives 4.
    const size_t room = (text.size() + 4) / 4 * 4;
    if (!old) return room + 12;
    const size_t count = old->size() + 1 + spare;
    // Growth is the whole room, not the difference, because a longer string gets new space:
    // "Stravo" grows the segment by 8 over a count of 3 and by nothing over a count of 26.
    return room > count ? room : 0;
}

j82test::ExifStrings ExifOf(const Bytes& stream)
{
    // The length field comes after the two marker bytes and counts itself, hence the 2 taken off
    // to get the payload.
    const size_t length = j82test::ReadBE16(stream.data() + kApp1At + 2);
    return j82test::ReadExifStrings(stream.data() + kExifAt, length - 2);
}

// The state of an engine's entry before the patch, measured against the new string's room: Fits
// has a count that covers it, TooShort a smaller count, Missing no entry.
enum class Old { Fits, TooShort, Missing };

EngineExifOptions OptionsFor(bool bigEndian, Old make, Old model)
{
    EngineExifOptions o;
    o.bigEndian = bigEndian;
    auto pick = [](Old state, const char* longText, const char* shortText) -> std::optional<std::string> {
        if (state == Old::Missing) return std::nullopt;
        return std::string(state == Old::Fits ? longText : shortText);
    };
    // The long texts have counts of 26 and 30, above the largest rooms used in these tests, 8 for
    // Make and 20 for Model. The short ones have counts of 3 and 2, below the smallest rooms, 8
    // and 4. New strings outside these bounds would need other texts here, or the states would no
    // longer mean what they say.
    o.make = pick(make, "Engine Maker Incorporated", "AB");
    o.model = pick(model, "A model name the engine wrote", "X");
    return o;
}

const char* NameOf(Old state) { return state == Old::Fits ? "fits" : state == Old::TooShort ? "too short" : "missing"; }

TEST(EngineExifPatch, RewritesMakeAndModelInEveryVariant)
{
    const std::string make = "Stravo";
    for (bool bigEndian : {true, false}) {
        for (Old oldMake : {Old::Fits, Old::TooShort, Old::Missing}) {
            for (Old oldModel : {Old::Fits, Old::TooShort, Old::Missing}) {
                // These models need rooms of 20, 4 and 4 bytes; with the loops around them they
                // make 54 cases.
                for (const std::string model : {"Stravo J82 Scanner", "J8", ""}) {
                    SCOPED_TRACE(std::string(bigEndian ? "MM" : "II") + ", make " + NameOf(oldMake) + ", model " +
                                 NameOf(oldModel) + ", new model \"" + model + "\"");
                    const EngineExifOptions o = OptionsFor(bigEndian, oldMake, oldModel);
                    const Bytes payload = j82test::BuildEngineExif(o);
                    const Bytes tail = j82test::SampleTail();
                    const Bytes original = j82test::EngineStreamStart(payload, tail);
                    const size_t growth =
                        ExpectedGrowth(o.make, o.makeSpare, make) + ExpectedGrowth(o.model, o.modelSpare, model);

                    Bytes chunk = original;
                    // Everything past the stream is spare capacity for the growth, and the 0xCC
                    // filler shows up if it ends up inside the result.
                    chunk.resize(1536, 0xCC);
                    const EngineExifPatch result =
                        PatchEngineExif(chunk.data(), original.size(), chunk.size(), make, model);
                    ASSERT_TRUE(result.patched);
                    ASSERT_EQ(result.size, original.size() + growth);
                    // Cut to the reported size first, since the tail is looked for by counting
                    // back from the end of the chunk.
                    chunk.resize(result.size);

                    // APP1 grew by the growth and still ends where the tail begins.
                    EXPECT_EQ(j82test::ReadBE16(chunk.data() + kApp1At + 2), payload.size() + 2 + growth);
                    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), chunk.end() - static_cast<long>(tail.size())));
                    // The length counts from its own first byte, just after the marker, so this is
                    // where the next segment starts. It has to be the DQT of the tail.
                    const size_t next = kApp1At + 2 + j82test::ReadBE16(chunk.data() + kApp1At + 2);
                    ASSERT_LT(next + 1, chunk.size());
                    EXPECT_EQ(chunk[next], 0xFF);
                    EXPECT_EQ(chunk[next + 1], 0xDB);

                    const j82test::ExifStrings exif = ExifOf(chunk);
                    ASSERT_TRUE(exif.ifd.ok) << exif.ifd.error;
                    EXPECT_EQ(exif.ifd.bigEndian, bigEndian);
                    EXPECT_EQ(exif.make, o.make ? std::optional<std::string>(make) : std::nullopt);
                    EXPECT_EQ(exif.model, o.model ? std::optional<std::string>(model) : std::nullopt);
                    // Untouched entries keep their values.
                    const auto orientation = j82test::FindEntry(exif.ifd, 0x0112);
                    ASSERT_TRUE(orientation.has_value());
                    EXPECT_EQ(orientation->count, 1u);
                    const j82test::ExifStrings before = ExifOf(original);
                    const auto resolution = j82test::FindEntry(exif.ifd, 0x011A);
                    ASSERT_TRUE(resolution.has_value());
                    EXPECT_EQ(resolution->value, j82test::FindEntry(before.ifd, 0x011A)->value);
                    // A string rewritten in place keeps its entry's count.
                    if (oldMake == Old::Fits) {
                        // For Make that count is 26, although "Stravo" and its zero need 7.
                        EXPECT_EQ(j82test::FindEntry(exif.ifd, 0x010F)->count,
                                  j82test::FindEntry(before.ifd, 0x010F)->count);
                    }
                    // In new room the count is the exact length with its zero, 7 for "Stravo", and
                    // not the 8 bytes of the room.
                    if (oldMake == Old::TooShort) {
                        EXPECT_EQ(j82test::FindEntry(exif.ifd, 0x010F)->count, make.size() + 1);
                    }
                    // The empty model gets a count of 1 here, for the zero alone.
                    if (oldModel == Old::TooShort) {
                        EXPECT_EQ(j82test::FindEntry(exif.ifd, 0x0110)->count, model.size() + 1);
                    }
                }
            }
        }
    }
}

// A stream an engine framed itself (no JFIF marker, its own Exif APP1): the
// first chunk as the reader takes it, patched, followed by the rest of the
// stream, decodes to the same pixels and carries the new strings.
TEST(EngineExifPatch, PatchedFirstChunkKeepsTheStreamDecodable)
{
    const std::string make = "Stravo";
    const std::string model = "Stravo J82 Scanner";
    const size_t readSize = EngineExifFirstReadSize(make, model);
    ASSERT_EQ(readSize, 1472u);  // (1512 - 8 - 20) rounded down to 64
    for (bool bigEndian : {true, false}) {
        for (Old state : {Old::TooShort, Old::Missing, Old::Fits}) {
            SCOPED_TRACE(std::string(bigEndian ? "MM" : "II") + ", entries " + NameOf(state));
            std::uint8_t luminance[64];
            std::uint8_t chrominance[64];
            for (int i = 0; i < 64; ++i) {
                // Steps from 4 to 19 and from 6 to 27 are fine enough to leave a lot of scan data,
                // which the size check below depends on.
                luminance[i] = static_cast<std::uint8_t>(4 + i / 4);
                chrominance[i] = static_cast<std::uint8_t>(6 + i / 3);
            }
            const j82test::TestImage image = j82test::MakeTestImage(120, 90, 3);
            j82test::EncodeOptions options;
            options.lumaH = 2;
            options.lumaV = 1;
            options.luminance = luminance;
            options.chrominance = chrominance;
            options.jfifMarker = false;
            options.app1 = j82test::BuildEngineExif(OptionsFor(bigEndian, state, state));
            const Bytes stream = j82test::EncodeWithLibjpeg(image, options);
            // The first read must end well inside the stream, or there would be no seam between
            // the patched chunk and the rest to test.
            ASSERT_GT(stream.size(), readSize + 1000);

            // Only the first part is filled from the stream; the rest is the room the patch may
            // grow into.
            Bytes buffer(kEngineExifFirstChunkMinimum, 0xCC);
            std::copy_n(stream.begin(), readSize, buffer.begin());
            const EngineExifPatch result = PatchEngineExif(buffer.data(), readSize, buffer.size(), make, model);
            ASSERT_TRUE(result.patched);
            ASSERT_LE(result.size, kEngineExifFirstChunkMinimum);
            Bytes patched(buffer.begin(), buffer.begin() + static_cast<long>(result.size));
            // Continues from where the first read stopped, not from the patched size. A wrong
            // result.size would leave a gap or stray bytes at this seam.
            patched.insert(patched.end(), stream.begin() + static_cast<long>(readSize), stream.end());

            const j82test::DecodeResult expected = j82test::DecodeWithLibjpeg(stream);
            const j82test::DecodeResult actual = j82test::DecodeWithLibjpeg(patched);
            ASSERT_TRUE(actual.ok) << actual.error;
            // libjpeg often recovers from damaged data with no more than a warning, so a
            // successful decode alone would prove little.
            EXPECT_EQ(actual.warnings, 0);
            EXPECT_TRUE(actual.pixels == expected.pixels);
            // The patch has to work inside the engine's own APP1 and not add a second one.
            ASSERT_EQ(actual.app1.size(), 1u);
            const j82test::ExifStrings exif = j82test::ReadExifStrings(actual.app1[0].data(), actual.app1[0].size());
            ASSERT_TRUE(exif.ifd.ok) << exif.ifd.error;
            if (state == Old::Missing) {
                EXPECT_FALSE(exif.make.has_value());
                EXPECT_FALSE(exif.model.has_value());
            } else {
                EXPECT_EQ(exif.make, make);
                EXPECT_EQ(exif.model, model);
            }
        }
    }
}

TEST(EngineExifPatch, FirstReadLeavesRoomForTheLargestGrowth)
{
    // Steps of 3 and 7 share no factor with 4, so the lengths hit every remainder the rounding of
    // the room can meet.
    for (size_t makeLength = 0; makeLength < 80; makeLength += 3) {
        for (size_t modelLength = 0; modelLength < 200; modelLength += 7) {
            const std::string make(makeLength, 'm');
            const std::string model(modelLength, 'n');
            const size_t read = EngineExifFirstReadSize(make, model);
            ASSERT_EQ(read % 64, 0u);
            // The worst case: both strings need new room and both entries are missing, at 12 bytes
            // each.
            const size_t largestGrowth = EngineExifStringRoom(makeLength) + EngineExifStringRoom(modelLength) + 24;
            ASSERT_LE(read + largestGrowth, kEngineExifFirstChunkMinimum) << makeLength << ", " << modelLength;
        }
    }
    // The same sum as for the longer strings: 1512 - 4 - 4 is 1504, which also rounds down to
    // 1472.
    EXPECT_EQ(EngineExifFirstReadSize("", ""), 1472u);
    // The rooms are 8 and 1504, which use up the 1512 and leave nothing to read.
    EXPECT_EQ(EngineExifFirstReadSize("Stravo", std::string(1500, 'n')), 0u);
    EXPECT_EQ(EngineExifStringRoom(6), 8u);
    EXPECT_EQ(EngineExifStringRoom(3), 4u);
    // Four characters leave no byte for the zero, so the room goes up to the next multiple.
    EXPECT_EQ(EngineExifStringRoom(4), 8u);
}

// Every case in which a step would read or write outside the chunk: the patch
// is skipped and the buffer is exactly as it was.
TEST(EngineExifPatch, SkipsWhateverIsOutOfRange)
{
    const Bytes payload = j82test::BuildEngineExif(EngineExifOptions{});
    const Bytes stream = j82test::EngineStreamStart(payload, j82test::SampleTail());
    // Offsets in the fixture: IFD0 at the TIFF header + 8, entries of 12 bytes
    // (Orientation, Make, Model, XResolution).
    const size_t ifd0 = kTiffAt + 8;
    // Skips the entry count and the Orientation entry. Inside an entry, bytes 4 to 7 are the count
    // and 8 to 11 the offset; the default options are big-endian, so byte 7 is the lowest of the
    // count.
    const size_t makeEntry = ifd0 + 2 + 12;
    const size_t tailAt = kExifAt + payload.size();

    struct Case {
        const char* name;
        Bytes data;
        size_t capacity;  // 0: the data's size plus 512
    };
    std::vector<Case> cases;
    auto mutated = [&](auto change) {
        Bytes copy = stream;
        change(copy);
        return copy;
    };
    cases.push_back({"no Exif", mutated([](Bytes& b) { b[kExifAt] = 'e'; }), 0});
    cases.push_back(
        {"Exif at the start, no room for the APP1 length", Bytes(stream.begin() + kExifAt, stream.end()), 0});
    // Leaves five of the eight header bytes.
    cases.push_back({"TIFF header cut off", Bytes(stream.begin(), stream.begin() + kTiffAt + 5), 0});
    cases.push_back({"no tail after IFD0", Bytes(stream.begin(), stream.begin() + static_cast<long>(tailAt)), 0});
    cases.push_back({"entry cut off by the end of the data", mutated([&](Bytes& b) {
                         b[makeEntry + 7] = 0xFF;  // the tail now starts inside the Make entry's count
                         b.resize(makeEntry + 9);
                     }),
                     0});
    cases.push_back({"value offset outside the data", mutated([&](Bytes& b) {
                         // count 100: the make fits in place; the value lies far behind the chunk.
                         b[makeEntry + 7] = 100;
                         // The offset was 62, so with this high byte it becomes 0x7F00003E.
                         b[makeEntry + 8] = 0x7F;
                         b[makeEntry + 9] = 0x00;
                     }),
                     0});
    // Offset 2 lies within the data, so a check against the end alone would let it pass, and the
    // string would overwrite the header and the IFD.
    cases.push_back({"value offset over the TIFF header", mutated([&](Bytes& b) {
                         b[makeEntry + 7] = 100;
                         b[makeEntry + 8] = 0;
                         b[makeEntry + 9] = 0;
                         b[makeEntry + 10] = 0;
                         b[makeEntry + 11] = 2;
                     }),
                     0});
    // Both old strings are too short here, so the growth is 8 + 20 = 28. Eight spare bytes would
    // do for Make alone, yet the buffer must come back unchanged and not half patched.
    cases.push_back({"growth beyond the buffer", stream, stream.size() + 8});
    // 0xFFF0 plus the same 28 is 65548, more than a 16-bit length can hold.
    cases.push_back({"growth beyond the APP1 length", mutated([](Bytes& b) {
                         b[kApp1At + 2] = 0xFF;
                         b[kApp1At + 3] = 0xF0;
                     }),
                     0});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes buffer = c.data;
        // The 512 spare bytes rule out lack of room as the reason for the refusal.
        buffer.resize(c.capacity != 0 ? c.capacity : c.data.size() + 512, 0xCC);
        const Bytes before = buffer;
        const EngineExifPatch result =
            PatchEngineExif(buffer.data(), c.data.size(), buffer.size(), "Stravo", "Stravo J82 Scanner");
        EXPECT_FALSE(result.patched);
        // A skipped patch still reports the size of the data, so a caller can use the size in both
        // outcomes.
        EXPECT_EQ(result.size, c.data.size());
        EXPECT_TRUE(buffer == before);
    }
    EXPECT_FALSE(PatchEngineExif(nullptr, 100, 1536, "Stravo", "J82").patched);
    Bytes small = stream;
    // Here the capacity is smaller than the data it is said to hold.
    EXPECT_FALSE(PatchEngineExif(small.data(), small.size(), small.size() - 1, "Stravo", "J82").patched);
}

}  // namespace
