/*
 * Turns the sense replies of both engine generations into the same host-order block, so later code
 * reads one layout. The classic reply is copied over an existing block, while the
 * second-generation reply is picked apart field by field into a new one.
 */
#include "driver/device/engine_sense_data.h"

namespace {

// True when all count bytes from offset on were received; a partly received field is skipped as a
// whole.
bool Holds(std::span<const std::uint8_t> reply, std::size_t offset, std::size_t count)
{
    return offset + count <= reply.size();
}

}  // namespace

void ApplyClassicSenseReply(EngineSenseData& block, std::span<const std::uint8_t> reply)
{
    CopyFromWire(block.bytes, reply, kClassicSenseWireFields);
}

EngineSenseData ConvertSenseNewReply(std::span<const std::uint8_t> reply)
{
    EngineSenseData sense;
    if (Holds(reply, 4, 1)) {
        sense.Set(SenseField::ErrorCode, reply[4]);
    }
    if (Holds(reply, 5, 1)) {
        // The whole byte is kept, so bit 5 stays available to IncorrectLength.
        sense.Set(SenseField::SenseKey, reply[5]);
    }
    if (Holds(reply, 7, 1)) {
        sense.Set(SenseField::ASC, reply[7]);
    }
    if (Holds(reply, 8, 1)) {
        sense.Set(SenseField::ASCQ, reply[8]);
    }
    if (Holds(reply, 9, 4)) {
        sense.Set(SenseField::InfoBytes, LoadBE32(&reply[9]));
    }
    if (Holds(reply, 19, 4)) {
        // Four bytes are loaded but the page value is 24 bits wide; the mask drops reply byte 19
        // and keeps bytes 20-22.
        sense.SetPageValue1(LoadBE32(&reply[19]) & 0xFFFFFF);
    }
    if (Holds(reply, 23, 4)) {
        sense.SetPageValue2(LoadBE32(&reply[23]) & 0xFFFFFF);
    }
    if (Holds(reply, 27, 4)) {
        sense.Set(SenseField::PageValue3, LoadBE32(&reply[27]));
    }
    if (Holds(reply, 33, 4)) {
        sense.Set(SenseField::ASByteValue, LoadBE32(&reply[33]));
    }
    return sense;
}
