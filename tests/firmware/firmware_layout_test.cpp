// The Firmware document, the block layout it describes, the images'
// identification and the trailer, without a scanner.
#include <gtest/gtest.h>

#include <vector>

#include "driver/firmware/firmware_document.h"
#include "driver/firmware/firmware_images.h"
#include "driver/firmware/firmware_trailer.h"

namespace {

// Each row holds one document and tells whether a slave image is expected. A row that passes must
// yield a layout, and a row that fails must name the first step that went wrong: parsing, finding
// the element, then Size, then Offset. The rows pin the edges: a master Size of 32 is refused and
// 33 accepted, and a sign, an exponent or a number beyond 64 bits is no number.
TEST(FirmwareDocument, ReadsSizesAndOffsetsOrNamesTheFirstFailure)
{
    struct Case {
        const char16_t* document;
        bool hasSlave;
        bool passes;
        const char16_t* failure;
    };
    const Case cases[] = {
        {u"<Firmware><Master Size=\"1000\" Offset=\"0\"/></Firmware>", false, true, nullptr},
        {u"<Firmware><Master Size=\"32\" Offset=\"0\"/></Firmware>", false, false,
         u"WriteFirmware failed because GetAttribute(Master/Size)"},
        {u"<Firmware><Master Size=\"33\" Offset=\"0\"/></Firmware>", false, true, nullptr},
        {u"<Firmware><Master Offset=\"0\"/></Firmware>", false, false,
         u"WriteFirmware failed because GetAttribute(Master/Size)"},
        {u"<Firmware><Master Size=\"1000\"/></Firmware>", false, false,
         u"WriteFirmware failed because GetAttribute(Master/Offset)"},
        {u"<Firmware><Master Size=\"1000\" Offset=\"-1\"/></Firmware>", false, false,
         u"WriteFirmware failed because GetAttribute(Master/Offset)"},
        {u"<Firmware><Master Size=\"1e3\" Offset=\"0\"/></Firmware>", false, false,
         u"WriteFirmware failed because GetAttribute(Master/Size)"},
        {u"<Firmware><Master Size=\"99999999999999999999\" Offset=\"0\"/></Firmware>", false, false,
         u"WriteFirmware failed because GetAttribute(Master/Size)"},
        {u"<Firmware><Slave Size=\"1000\" Offset=\"0\"/></Firmware>", false, false,
         u"WriteFirmware failed because SetContext(/Firmware/Master)"},
        {u"<Firmware><Master Size=\"1000\" Offset=\"0\"/>", false, false,
         u"WriteFirmware failed because ParseXML failed"},
        {u"not a document", false, false, u"WriteFirmware failed because ParseXML failed"},
        {u"<Firmware><Master Size=\"1000\" Offset=\"0\"/></Firmware>", true, false,
         u"WriteFirmware failed because SetContext(/Firmware/Slave)"},
        {u"<Firmware><Master Size=\"1000\" Offset=\"0\"/><Slave Size=\"20\" Offset=\"1000\"/></Firmware>", true, false,
         u"WriteFirmware failed because GetAttribute(Slave/Size)"},
        {u"<Firmware><Master Size=\"1000\" Offset=\"0\"/><Slave Size=\"200\"/></Firmware>", true, false,
         u"WriteFirmware failed because GetAttribute(Slave/Offset)"},
        // Without a slave image the Slave element is not read.
        {u"<Firmware><Master Size=\"1000\" Offset=\"0\"/><Slave Size=\"1\"/></Firmware>", false, true, nullptr},
    };
    for (const Case& c : cases) {
        // Narrowing char16_t to char this way keeps the text readable only because the documents
        // are plain ASCII.
        SCOPED_TRACE(std::string(c.document, c.document + std::char_traits<char16_t>::length(c.document)));
        const FirmwareDocumentReading reading = ReadFirmwareDocument(c.document, c.hasSlave);
        EXPECT_EQ(reading.layout.has_value(), c.passes);
        // A passing row has a null failure, from which no string may be built, so the message is
        // compared for failing rows only.
        if (!c.passes) {
            EXPECT_EQ(std::u16string(reading.failure), c.failure);
        }
    }
    // Sizes must be held in 64 bits. Cut to 32 bits, the slave's 4294967296 (2^32) would become 0
    // and the master's 5000000000 would become 705032704.
    const auto big = ReadFirmwareDocument(
        u"<Firmware><Master Size=\"5000000000\" Offset=\"0\"/><Slave Size=\"4294967296\" Offset=\"5000000000\"/>"
        u"</Firmware>",
        true);
    ASSERT_TRUE(big.layout.has_value());
    EXPECT_EQ(big.layout->masterSize, 5000000000ull);
    EXPECT_EQ(big.layout->slaveSize, 4294967296ull);
}

// The rows are master size, master offset, slave size, slave offset, then the block size; a slave
// size of 0 stands for no slave. A layout fits when the images cover the block exactly, in either
// order, so a single byte left over (999 of 1000) fails just like an overlap.
TEST(FirmwareLayout, ImagesFillTheBlockWithoutOverlapOrOverflow)
{
    struct Case {
        FirmwareLayout layout;
        std::uint64_t block;
        bool fits;
    };
    // The largest 64-bit value makes unchecked additions wrap: huge + 1001 comes to 1000, exactly
    // the block size, and offset huge with size 1000 ends at 999, seemingly inside the block.
    // Arithmetic that ignores the wrap would accept both rows.
    const std::uint64_t huge = ~0ull;
    const Case cases[] = {
        {{1000, 0, 0, 0}, 1000, true},
        {{1000, 1, 0, 0}, 1000, false},       // runs past the block
        {{999, 0, 0, 0}, 1000, false},        // does not fill it
        {{600, 0, 400, 600}, 1000, true},     // master, then slave
        {{600, 400, 400, 0}, 1000, true},     // slave, then master
        {{600, 0, 400, 0}, 1000, false},      // both at 0: they overlap
        {{600, 300, 400, 600}, 1000, false},  // two non-zero offsets
        {{600, 0, 400, 500}, 1000, false},    // overlap and past the end
        {{huge, 0, 1001, 0}, 1000, false},    // sizes whose sum wraps round
        {{1000, huge, 0, 0}, 1000, false},    // an offset whose end wraps round
        {{600, 0, 400, huge - 100}, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.layout.masterSize << "@" << c.layout.masterOffset << " "
                                        << c.layout.slaveSize << "@" << c.layout.slaveOffset);
        EXPECT_EQ(FirmwareLayoutFits(c.layout, c.block), c.fits);
    }
}

// Builds an image with eight consecutive identifier bytes from idByte (0x11 to 0x18 by default),
// the text from byte 8 on and zeros after it. The size must be at least 8, since the identifier
// loop has no bound of its own. The text is cut at the end of the image: with size 20 only "master
// firmw" fits.
std::vector<BYTE> Image(const char* text, std::size_t size, BYTE idByte = 0x11)
{
    std::vector<BYTE> image(size, 0);
    for (std::size_t i = 0; i < 8; ++i) image[i] = static_cast<BYTE>(idByte + i);
    for (std::size_t i = 0; text[i] != 0 && 8 + i < size; ++i) image[8 + i] = static_cast<BYTE>(text[i]);
    return image;
}

// Each failing row departs from a good pair in one respect: the last letter, the case of the
// first, a text cut short, or identifiers starting at 0x12 instead of 0x11. An empty second
// argument means there is no slave to check, so the identifiers need no partner.
TEST(FirmwareImages, TheTextAndTheIdentifiersDecide)
{
    const auto master = Image("master firmware", 64);
    const auto slave = Image("slave firmware", 64);
    EXPECT_EQ(CheckFirmwareImageBytes(master, {}), FirmwareImageCheck::Good);
    EXPECT_EQ(CheckFirmwareImageBytes(master, slave), FirmwareImageCheck::Good);
    EXPECT_EQ(CheckFirmwareImageBytes(Image("master firmwarf", 64), {}), FirmwareImageCheck::BadMaster);
    EXPECT_EQ(CheckFirmwareImageBytes(Image("Master firmware", 64), {}), FirmwareImageCheck::BadMaster);
    EXPECT_EQ(CheckFirmwareImageBytes(Image("master firmware", 20), {}), FirmwareImageCheck::BadMaster);
    EXPECT_EQ(CheckFirmwareImageBytes(master, Image("slave firmwarf", 64)), FirmwareImageCheck::BadSlave);
    EXPECT_EQ(CheckFirmwareImageBytes(master, Image("slave firmware", 64, 0x12)), FirmwareImageCheck::DifferentIds);
}

// The trailer is ten bytes: the sum of all image bytes, lowest byte first, then the first six
// bytes of the image. Forty bytes of 0xFF sum to 10200, which is 0x27D8, hence 0xD8, 0x27, 0, 0.
TEST(FirmwareTrailer, SumThenIdentifiers)
{
    const std::vector<BYTE> ff(40, 0xFF);
    EXPECT_EQ(FirmwareTrailerOf(ff), (FirmwareTrailer{0xD8, 0x27, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    const auto master = Image("master firmware", 64);
    std::uint32_t sum = 0;
    // The sum takes in the identifiers and the text as well as the padding, not just what follows
    // the identifiers.
    for (BYTE b : master) sum += b;
    EXPECT_EQ(FirmwareTrailerOf(master),
              (FirmwareTrailer{static_cast<BYTE>(sum), static_cast<BYTE>(sum >> 8), static_cast<BYTE>(sum >> 16),
                               static_cast<BYTE>(sum >> 24), 0x11, 0x12, 0x13, 0x14, 0x15, 0x16}));
    // The sum wraps modulo 2^32 (17 million 0xFF bytes pass 2^32 once).
    const std::vector<BYTE> many(16843010, 0xFF);
    const auto wrapped = FirmwareTrailerOf(many);
    ASSERT_TRUE(wrapped.has_value());
    // The product is taken in 64 bits and then cut: 16843010 * 255 is 4294967550, that is 2^32 +
    // 254, so the first byte is 0xFE and the fourth 0. One 0xFF byte fewer would give 0xFFFFFFFF
    // without wrapping.
    const std::uint32_t expected = static_cast<std::uint32_t>(16843010ull * 0xFF);
    EXPECT_EQ((*wrapped)[0], static_cast<BYTE>(expected));
    EXPECT_EQ((*wrapped)[3], static_cast<BYTE>(expected >> 24));
    // Seven bytes yield no trailer, even though the six identifier bytes would fit, so callers
    // have to check the result before they use it.
    EXPECT_FALSE(FirmwareTrailerOf(std::vector<BYTE>(7, 0)).has_value());
}

}  // namespace
