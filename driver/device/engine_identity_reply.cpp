/*
 * Turns raw INQUIRY replies into the identity block. A classic reply already has the block's
 * layout and only needs its byte order changed, while a second-generation reply has a layout of
 * its own and is mapped field by field. That mapping reads through the Reply class, which answers
 * a read outside the received bytes with nothing, false or a shorter run. The converters therefore
 * work on replies of different lengths and mostly skip what is absent. Plain values are assigned,
 * whereas ability and model bits are OR-ed in, so bits already set in the block survive.
 */
#include "driver/device/engine_identity_reply.h"

#include <algorithm>

#include "driver/common/byte_order.h"

namespace {

// Bounded reads of a received reply, by wire offset.
class Reply {
public:
    explicit Reply(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool Holds(std::size_t offset, std::size_t count = 1) const
    {
        // The first test must come first: it keeps the subtraction from wrapping below zero.
        // Comparing count with the remainder also avoids an offset + count sum that could
        // overflow.
        return offset < bytes_.size() && count <= bytes_.size() - offset;
    }
    std::optional<std::uint8_t> Byte(std::size_t offset) const
    {
        return Holds(offset) ? std::optional<std::uint8_t>(bytes_[offset]) : std::nullopt;
    }
    std::optional<std::uint16_t> BE16(std::size_t offset) const
    {
        return Holds(offset, 2) ? std::optional<std::uint16_t>(LoadBE16(&bytes_[offset])) : std::nullopt;
    }
    // A missing byte reads as a clear bit. Code that must tell the two apart has to ask Holds as
    // well.
    bool Bit(std::size_t offset, int bit) const { return Holds(offset) && (bytes_[offset] >> bit & 1) != 0; }
    // An offset held in the reply at `at` that points inside the reply.
    std::optional<std::size_t> InnerOffset(std::size_t at) const
    {
        auto offset = BE16(at);
        // Zero counts as no offset. A returned offset always has at least one byte behind it,
        // which ConvertLists relies on when it dereferences Byte without a check.
        if (!offset || *offset == 0 || *offset >= bytes_.size()) {
            return std::nullopt;
        }
        return *offset;
    }
    std::span<const std::uint8_t> Run(std::size_t offset, std::size_t count) const
    {
        // Clips instead of failing: with 110 bytes received, a run of 16 from offset 98 yields 12
        // bytes.
        if (offset >= bytes_.size()) {
            return {};
        }
        return bytes_.subspan(offset, std::min(count, bytes_.size() - offset));
    }

private:
    std::span<const std::uint8_t> bytes_;
};

std::uint8_t Mask(int bit) { return static_cast<std::uint8_t>(1u << bit); }

// block bit `blockBit` of `field` |= reply byte `offset` bit `replyBit`.
void OrBit(EngineInquiryData& block, ByteField field, int blockBit, const Reply& reply, std::size_t offset,
           int replyBit)
{
    if (reply.Bit(offset, replyBit)) {
        block.OrBits(field, Mask(blockBit));
    }
}

void OrBitIfClear(EngineInquiryData& block, ByteField field, int blockBit, const Reply& reply, std::size_t offset,
                  int replyBit)
{
    // The Holds test is needed because Bit is false for a missing byte too; without it a short
    // reply would set the block bit.
    if (reply.Holds(offset) && !reply.Bit(offset, replyBit)) {
        block.OrBits(field, Mask(blockBit));
    }
}

void SetWord(EngineInquiryData& block, WordField field, std::optional<std::uint16_t> value)
{
    if (value) {
        block.Set(field, *value);
    }
}

void SetByte(EngineInquiryData& block, ByteField field, std::optional<std::uint8_t> value)
{
    if (value) {
        block.Set(field, *value);
    }
}

// A string at the offset held at `at`: at most the field's length, at most
// up to the announced length, and never beyond the reply.
void CopyString(EngineInquiryData& block, BytesField field, const Reply& reply, std::size_t at)
{
    auto offset = reply.InnerOffset(at);
    auto announced = reply.BE16(3);
    if (!offset || !announced || *announced <= *offset) {
        return;
    }
    // The announced length marks where the text must end. For a 16-byte field at offset 100, an
    // announced length of 108 allows 8 bytes and 120 allows all 16.
    auto source = reply.Run(*offset, std::min<std::size_t>(field.length, *announced - *offset));
    // A shorter source overwrites only the front of the field; the rest keeps what the block held.
    std::copy(source.begin(), source.end(), block.Mutable(field).begin());
}

void ConvertResolutions(const Reply& reply, EngineInquiryData& block)
{
    using namespace InquiryField;
    if (auto optical = reply.BE16(58)) {
        // Stored in hundreds to fit a byte: 600 becomes 6. The division drops any remainder.
        const auto hundreds = static_cast<std::uint8_t>(*optical / 100);
        block.Set(OpticalResolution, hundreds);
        block.Set(OpticalResEx, hundreds);
    }
    auto type = reply.Byte(55);
    // Byte 55 selects the maximum's source and is part of ScannerType, so without it neither can
    // be worked out.
    if (!type) {
        return;
    }
    // If any of the low six bits of byte 55 is set, the maximum comes from bytes 60-61, otherwise
    // from 62-63. The one value fills all four gray and colour fields.
    auto maximum = reply.BE16((*type & 0x3F) != 0 ? 60 : 62);
    if (maximum) {
        block.Set(MaxGrayXRes, *maximum);
        block.Set(MaxGrayYRes, *maximum);
        block.Set(MaxColorXRes, *maximum);
        block.Set(MaxColorYRes, *maximum);
        block.Set(MaximumResolution, static_cast<std::uint8_t>(*maximum / 100));
    }
    if (auto flags = reply.Byte(57)) {
        // Bit 1 of byte 57 adds 2 to the type, so type 1 becomes 3.
        block.Set(ScannerType, static_cast<std::uint8_t>(*type + (*flags & 2)));
    }
}

void ConvertSizesAndBounds(const Reply& reply, EngineInquiryData& block)
{
    using namespace InquiryField;
    SetByte(block, ProductQualifier, reply.Byte(5));
    SetByte(block, ColorPixelBound, reply.Byte(72));
    SetByte(block, GrayPixelBound, reply.Byte(71));
    SetByte(block, Gray4bitsPixelBound, reply.Byte(74));
    SetByte(block, LineartPixelBound, reply.Byte(70));
    SetByte(block, HalftonePixelBound, reply.Byte(73));
    SetByte(block, ErrorDiffusionPixelBound, reply.Byte(75));
    SetByte(block, ButtonNumber, reply.Byte(76));
    SetWord(block, TransparencyMaxWidth, reply.BE16(31));
    SetWord(block, TransparencyMaxLength, reply.BE16(34));
    SetWord(block, FlatbedMaxWidth, reply.BE16(19));
    SetWord(block, FlatbedMaxLength, reply.BE16(22));
    SetWord(block, ADFMaxWidth, reply.BE16(25));
    SetWord(block, ADFMaxLength, reply.BE16(28));
    // Bytes 48 to 50 are split over two fields: 01 02 03 gives a high byte of 0x01 and a word of
    // 0x0203.
    SetByte(block, ADFHardMaxLengthHighByte, reply.Byte(48));
    SetWord(block, ADFHardMaxLength, reply.BE16(49));
    SetByte(block, YCbCrCapability, reply.Byte(93));
    SetWord(block, Model134, reply.BE16(82));
    SetWord(block, Model136, reply.BE16(86));
    SetWord(block, Model138, reply.BE16(80));
    SetWord(block, Model140, reply.BE16(84));
    auto model160 = reply.Run(98, Model160.length);
    std::copy(model160.begin(), model160.end(), block.Mutable(Model160).begin());
}

void ConvertLists(const Reply& reply, EngineInquiryData& block)
{
    using namespace InquiryField;
    CopyString(block, VendorIdent, reply, 8);
    CopyString(block, ProductIdent, reply, 10);
    CopyString(block, ProductReversion, reply, 12);
    if (auto halftone = reply.InnerOffset(66)) {
        // The byte at the offset is the count and the list follows it. The copy below is limited
        // by the field and the reply, not by this count.
        block.Set(HalftoneNum, *reply.Byte(*halftone));
        auto list = reply.Run(*halftone + 1, HalftoneIndex.length);
        std::copy(list.begin(), list.end(), block.Mutable(HalftoneIndex).begin());
    } else {
        // Both counts are written even without a usable offset, so an old count does not survive;
        // the HalftoneIndex bytes do.
        block.Set(HalftoneNum, 0);
    }
    auto diffusion = reply.InnerOffset(68);
    block.Set(ErrorDiffusionNum, diffusion ? *reply.Byte(*diffusion) : std::uint8_t{0});
}

// The caller must have checked that all three bytes are held, since they are dereferenced
// unchecked. The sum is unsigned because it can reach 765, and the division rounds down: 128, 128
// and 130 give 128.
unsigned MeanOf3(const Reply& reply, std::size_t offset)
{
    return (unsigned{*reply.Byte(offset)} + *reply.Byte(offset + 1) + *reply.Byte(offset + 2)) / 3;
}

void ConvertAbilityBits(const Reply& r, EngineInquiryData& b)
{
    using namespace InquiryField;
    OrBit(b, ExtendedAbility, 6, r, 88, 7);
    OrBit(b, ExtendedAbility, 4, r, 88, 6);
    OrBit(b, AbilityEx1, 7, r, 88, 5);
    OrBit(b, AbilityEx1, 2, r, 88, 4);
    OrBit(b, AbilityEx1, 1, r, 88, 3);
    OrBit(b, AbilityEx1, 0, r, 88, 2);
    OrBit(b, AbilityEx2, 5, r, 88, 1);
    OrBit(b, AbilityEx2, 0, r, 88, 0);
    // Set whatever the reply says, like bit 4 of AbilityEx3 and bits 1 and 2 of AbilityEx6 below.
    b.OrBits(AbilityEx2, Mask(2));
    OrBit(b, AbilityEx3, 1, r, 89, 7);
    b.OrBits(AbilityEx3, Mask(4));
    OrBit(b, AbilityEx4, 0, r, 89, 5);
    OrBit(b, AbilityEx5, 5, r, 57, 6);
    if (r.Bit(57, 7) && r.Bit(56, 0)) {
        b.OrBits(AbilityEx5, Mask(3));
    }
    OrBit(b, AbilityEx5, 2, r, 91, 0);
    b.OrBits(AbilityEx6, Mask(1) | Mask(2));
    OrBit(b, AbilityEx6, 0, r, 56, 0);
    // This line and the next feed the same block bit, so either reply bit is enough to set it.
    OrBit(b, AbilityEx7, 7, r, 56, 1);
    OrBit(b, AbilityEx7, 7, r, 90, 5);
    OrBit(b, AbilityEx7, 4, r, 91, 1);
    OrBit(b, AbilityEx7, 0, r, 89, 0);
    OrBit(b, AbilityEx8, 0, r, 90, 3);
    OrBit(b, AbilityEx8, 7, r, 90, 1);
    OrBit(b, AbilityEx8, 5, r, 92, 1);
}

void ConvertModelBits(const Reply& r, EngineInquiryData& b)
{
    using namespace InquiryField;
    OrBit(b, Model148, 7, r, 57, 7);
    // One reply bit drives two block bits, 0 and 2 of Model149.
    OrBit(b, Model149, 0, r, 89, 6);
    OrBit(b, Model149, 2, r, 89, 6);
    // These two are inverted: the block bit is set when the reply bit is clear.
    OrBitIfClear(b, Model155, 0, r, 57, 5);
    OrBitIfClear(b, Model155, 1, r, 57, 4);
    OrBit(b, Model156, 5, r, 90, 5);
    OrBit(b, Model156, 6, r, 90, 6);
    // The same reply bit also becomes hasImprinter in ConvertInquiryNewReply.
    OrBit(b, Model156, 3, r, 97, 2);
    OrBit(b, Model157, 3, r, 90, 4);
    OrBit(b, Model157, 5, r, 90, 2);
    OrBit(b, Model157, 0, r, 91, 2);
    OrBit(b, Model158, 7, r, 91, 4);
    OrBit(b, Model158, 1, r, 92, 7);
    OrBit(b, Model158, 1, r, 56, 2);
    OrBit(b, Model158, 2, r, 92, 6);
    OrBit(b, Model158, 2, r, 56, 3);
    OrBit(b, Model159, 4, r, 96, 4);
    // All three bits of byte 90 must be set; a missing byte fails the test.
    if (r.Bit(90, 0) && r.Bit(90, 1) && r.Bit(90, 2)) {
        b.OrBits(Model164, Mask(2));
    }
    OrBit(b, Model164, 0, r, 96, 4);
    OrBit(b, Model164, 1, r, 96, 0);
}

}  // namespace

std::uint8_t ClassicInquiryFullLength(std::uint8_t additionalLength)
{
    // The two branches meet: 154 gives 159, and so does everything above. The cap also keeps the
    // sum within a byte, as 251 + 5 would already wrap to 0.
    return additionalLength < 155 ? static_cast<std::uint8_t>(additionalLength + kInquiryHeaderLength) : 159;
}

void ApplyClassicInquiryReply(EngineInquiryData& block, std::span<const std::uint8_t> reply)
{
    CopyFromWire(block.bytes, reply, kInquiryWireFields);
}

InquiryNewPlan PlanInquiryNewBody(std::span<const std::uint8_t> header)
{
    InquiryNewPlan plan;
    // A header too short to hold bytes 3-4 counts as 0 and so ends in the Done plan.
    plan.announcedLength = Reply(header).BE16(3).value_or(0);
    if (plan.announcedLength <= kInquiryHeaderLength) {
        return plan;
    }
    plan.bufferSize = std::max<std::size_t>(plan.announcedLength, 128);
    // 300 is 0x012C, so 0x2C = 44 bytes are asked for; 256 leaves 0, which the next line marks
    // Unreadable.
    plan.allocationLength = static_cast<std::uint8_t>(plan.announcedLength & 0xFF);
    plan.step = plan.allocationLength == 0 ? InquiryNewStep::Unreadable : InquiryNewStep::ReadBody;
    return plan;
}

InquiryNewCapabilities ConvertInquiryNewReply(std::span<const std::uint8_t> bytes, EngineInquiryData& block)
{
    InquiryNewCapabilities caps;
    const Reply reply(bytes);
    if (reply.size() == 0) {
        return caps;
    }
    ConvertSizesAndBounds(reply, block);
    ConvertResolutions(reply, block);
    ConvertLists(reply, block);
    // All nine bytes are required at once, so Model154 and the reference are either both taken or
    // both left alone.
    if (reply.Holds(103, 9)) {
        // The means cover bytes 103-105 and 109-111; bytes 106-108 go only into the reference.
        // Both means at 128 or below give 0x11, only the second gives 0x10.
        const bool firstAtMost128 = MeanOf3(reply, 103) <= 128;
        const bool secondAtMost128 = MeanOf3(reply, 109) <= 128;
        block.Set(InquiryField::Model154,
                  static_cast<std::uint8_t>((firstAtMost128 ? 1 : 0) + (secondAtMost128 ? 0x10 : 0)));
        std::array<std::uint8_t, 9> reference{};
        std::copy_n(bytes.begin() + 103, reference.size(), reference.begin());
        caps.backgroundReference = reference;
    }
    ConvertAbilityBits(reply, block);
    ConvertModelBits(reply, block);
    // Bits beyond the reply read as false: a 100-byte reply can report the byte 97 abilities but
    // not those of bytes 120 and 121.
    caps.trayHeightSupported = reply.Bit(120, 3);
    caps.ultrasonicControlSupported = reply.Bit(97, 0);
    caps.abilityFlag1 = reply.Bit(97, 1);
    caps.hasImprinter = reply.Bit(97, 2);
    caps.abilityFlag7 = reply.Bit(121, 7);
    return caps;
}
