// A header written by the driver, followed by the entropy-coded data that
// libjpeg made of the same image with the same quantisation tables and
// sampling, and the driver's EOI, must decode exactly like libjpeg's own
// stream.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "driver/jpeg/jfif_header.h"
#include "driver/jpeg/jfif_layout.h"
#include "driver/jpeg/jpeg_markers.h"
#include "driver/jpeg/jpeg_quantization.h"
#include "tests/common/jpeg/jpeg_segments.h"
#include "tests/common/jpeg/libjpeg_codec.h"
#include "tests/common/jpeg/tiff_reader.h"

namespace {

using j82test::Bytes;

// The driver takes the sampling constant and libjpeg the two luma factors, so a case must give the
// same mode in both forms, such as kJpegSampling420 with 2 and 2. Otherwise the scan would not fit
// the header put before it.
struct DecodeCase {
    const char* name;
    BYTE sampling;
    int lumaH;
    int lumaV;
    int quality;
};

// GoogleTest finds this through argument-dependent lookup and prints the name instead of the
// struct's raw bytes.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class DriverFramedStream : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DriverFramedStream, DecodesLikeLibjpegsOwnStream)
{
    const DecodeCase& c = GetParam();
    const bool colour = c.sampling != kJpegSamplingGray;
    // Depth, component count and sampling have to agree: 24 bits with three components, 8 bits
    // with one.
    const BYTE bits = colour ? 24 : 8;
    QuantizationTablePair tables{};
    BuildQuantizationTables(JpegTableScale(static_cast<BYTE>(c.quality)), tables);

    // Not a whole number of MCUs either way.
    const j82test::TestImage image = j82test::MakeTestImage(45, 37, colour ? 3 : 1);
    j82test::EncodeOptions options;
    options.lumaH = c.lumaH;
    options.lumaV = c.lumaV;
    // libjpeg has to quantise with the very tables the header will declare. The scan carries
    // quantised coefficients, so other tables would change the pixels without causing an error.
    options.luminance = tables.data();
    options.chrominance = tables.data() + 64;
    const Bytes reference = j82test::EncodeWithLibjpeg(image, options);
    ASSERT_FALSE(reference.empty());
    const Bytes scanData = j82test::EntropyCodedData(reference);
    ASSERT_FALSE(scanData.empty());

    const std::string make = "Stravo";
    const std::string model = "Stravo J82 Scanner";
    int headerSize = 0;
    ASSERT_TRUE(AVGetJFIFHeaderSize(c.sampling, bits, &headerSize, false, make, model));
    // Sized exactly, so header, scan and EOI must meet without a gap.
    Bytes stream(static_cast<size_t>(headerSize) + scanData.size() + kJpegMarkerBytes);
    // The restart flag is false, so no interval is declared; with one, the decoder would look for
    // RST markers inside the scan.
    ASSERT_TRUE(WriteJFIFHeader(stream.data(), static_cast<size_t>(headerSize), c.sampling, bits,
                                static_cast<WORD>(image.width), static_cast<DWORD>(image.height), 300, 300,
                                tables.data(), tables.data() + 64, false, make, model));
    std::copy(scanData.begin(), scanData.end(), stream.begin() + headerSize);
    ASSERT_EQ(WriteEOIMarker(stream.data() + headerSize + scanData.size(), kJpegMarkerBytes), kJpegMarkerBytes);

    const j82test::DecodeResult expected = j82test::DecodeWithLibjpeg(reference);
    const j82test::DecodeResult actual = j82test::DecodeWithLibjpeg(stream);
    ASSERT_TRUE(expected.ok) << expected.error;
    ASSERT_TRUE(actual.ok) << actual.error;
    // A header that does not quite suit the scan may cause just a warning, so success alone is not
    // enough.
    EXPECT_EQ(actual.warnings, 0);
    EXPECT_EQ(actual.width, image.width);
    EXPECT_EQ(actual.height, image.height);
    EXPECT_EQ(actual.components, image.components);
    EXPECT_EQ(actual.lumaH, c.lumaH);
    EXPECT_EQ(actual.lumaV, c.lumaV);
    for (int i = 0; i < 64; ++i) {
        // Compared index for index, as the tables are in natural order although a DQT segment
        // stores its steps in zigzag order.
        ASSERT_EQ(actual.quant[0][i], tables[i]) << "luminance entry " << i;
        if (colour) {
            ASSERT_EQ(actual.quant[1][i], tables[64 + i]) << "chrominance entry " << i;
        }
    }
    // Gray must not define a second table.
    EXPECT_EQ(actual.quantPresent[1], colour);
    EXPECT_TRUE(actual.pixels == expected.pixels) << "decoded pixels differ from libjpeg's own stream";

    ASSERT_EQ(actual.app1.size(), 1u);
    const j82test::ExifStrings exif = j82test::ReadExifStrings(actual.app1[0].data(), actual.app1[0].size());
    ASSERT_TRUE(exif.ifd.ok) << exif.ifd.error;
    EXPECT_EQ(exif.make, make);
    EXPECT_EQ(exif.model, model);
}

// The last argument names each test after its case. GoogleTest takes letters, digits and
// underscores there, hence Colour420 and not 4:2:0.
INSTANTIATE_TEST_SUITE_P(SamplingModes, DriverFramedStream,
                         ::testing::Values(DecodeCase{"Colour420", kJpegSampling420, 2, 2, 75},
                                           DecodeCase{"Colour422", kJpegSampling422, 2, 1, 75},
                                           DecodeCase{"Colour444", kJpegSampling444, 1, 1, 75},
                                           DecodeCase{"Gray", kJpegSamplingGray, 1, 1, 75},
                                           DecodeCase{"Colour420Coarse", kJpegSampling420, 2, 2, 24},
                                           DecodeCase{"Colour422Fine", kJpegSampling422, 2, 1, 92},
                                           DecodeCase{"GrayFine", kJpegSamplingGray, 1, 1, 92}),
                         [](const ::testing::TestParamInfo<DecodeCase>& info) { return std::string(info.param.name); });

}  // namespace
