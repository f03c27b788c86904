/*
 * Turns the arguments of each engine command into the bytes of its command block, without touching
 * the device or keeping any state. Three base helpers fix the block's length and put the opcode
 * into byte 0 of a zeroed block; the public builders then write only the bytes their command
 * needs, and all others stay zero. The reads and sends of each generation share one transfer
 * helper, which also places the data type and the length. Blocks are returned by value, so the
 * caller owns its copy.
 */
#include "driver/device/engine_command_block.h"

#include "driver/common/byte_order.h"

namespace {

// The length set here is what size() and span() report, so it decides how much of the 12-byte
// array counts as the command.
EngineCommandBlock Classic6(EngineOpcode opcode)
{
    EngineCommandBlock block;
    block.length = 6;
    block.bytes[0] = opcode;
    return block;
}

EngineCommandBlock Classic10(EngineOpcode opcode)
{
    EngineCommandBlock block;
    block.length = 10;
    block.bytes[0] = opcode;
    return block;
}

EngineCommandBlock New12(EngineOpcode opcode)
{
    EngineCommandBlock block;
    block.length = 12;
    block.bytes[0] = opcode;
    return block;
}

// Bytes 6-8 of a classic READ or SEND: the low 24 bits, most significant first.
void StoreClassicLength(EngineCommandBlock& block, std::uint32_t length)
{
    // The casts keep one byte each: 0x012345 is stored as 01 23 45, and of 0x01020304 only 02 03
    // 04 remain.
    block.bytes[6] = static_cast<std::uint8_t>(length >> 16);
    block.bytes[7] = static_cast<std::uint8_t>(length >> 8);
    block.bytes[8] = static_cast<std::uint8_t>(length);
}

// Byte 2 takes the data type, bytes 4-5 the qualifier, bytes 6-8 the length; bytes 1, 3 and 9 stay
// zero. A READ of 167 bytes with qualifier 0x0A0D thus has 0A 0D 00 00 A7 in bytes 4-8.
EngineCommandBlock ClassicTransfer(EngineOpcode opcode, EngineDataType dataType, std::uint16_t qualifier,
                                   std::uint32_t length)
{
    EngineCommandBlock block = Classic10(opcode);
    block.bytes[2] = static_cast<std::uint8_t>(dataType);
    StoreBE16(&block.bytes[4], qualifier);
    StoreClassicLength(block, length);
    return block;
}

// The wider layout has room for a 16-bit data type (bytes 3-4) and a full 32-bit length (bytes
// 7-10), and has no qualifier. A length of 5000 (0x1388) is stored as 00 00 13 88.
EngineCommandBlock NewTransfer(EngineOpcode opcode, EngineDataType dataType, std::uint32_t length)
{
    EngineCommandBlock block = New12(opcode);
    StoreBE16(&block.bytes[3], dataType);
    StoreBE32(&block.bytes[7], length);
    return block;
}

}  // namespace

EngineCommandBlock BuildTestUnitReadyBlock() { return Classic6(AVOP_TEST_UNIT_READY); }

EngineCommandBlock BuildResetUnitBlock()
{
    EngineCommandBlock block = Classic6(AVOP_TEST_UNIT_READY);
    block.bytes[5] = 1;
    return block;
}

EngineCommandBlock BuildRequestSenseBlock(bool longFormat)
{
    EngineCommandBlock block = Classic6(AVOP_REQUEST_SENSE);
    // The reply length asked for here must fit the buffer the caller reads into, so both should
    // come from the same constant.
    block.bytes[4] = longFormat ? kRequestSenseLongLength : kRequestSenseShortLength;
    return block;
}

EngineCommandBlock BuildMediaCheckBlock(std::uint8_t checkType)
{
    EngineCommandBlock block = Classic6(AVOP_MEDIA_CHECK);
    block.bytes[3] = checkType;
    block.bytes[4] = 1;
    return block;
}

EngineCommandBlock BuildInquiryBlock(std::uint8_t allocationLength)
{
    EngineCommandBlock block = Classic6(AVOP_INQUIRY);
    // A single byte, so one command can ask for at most 255 bytes.
    block.bytes[4] = allocationLength;
    return block;
}

EngineCommandBlock BuildReserveUnitBlock(std::uint8_t unit)
{
    EngineCommandBlock block = Classic6(AVOP_RESERVE_UNIT);
    block.bytes[5] = unit;
    return block;
}

EngineCommandBlock BuildReleaseUnitBlock(std::uint8_t unit)
{
    EngineCommandBlock block = Classic6(AVOP_RELEASE_UNIT);
    block.bytes[5] = unit;
    return block;
}

EngineCommandBlock BuildScanBlock()
{
    EngineCommandBlock block = Classic6(AVOP_SCAN);
    block.bytes[5] = 0x80;
    return block;
}

EngineCommandBlock BuildReadBlock(EngineDataType dataType, std::uint32_t length)
{
    return ClassicTransfer(AVOP_READ, dataType, kReadQualifier, length);
}

EngineCommandBlock BuildSendBlock(EngineDataType dataType, std::uint16_t qualifier, std::uint32_t length)
{
    return ClassicTransfer(AVOP_SEND, dataType, qualifier, length);
}

EngineCommandBlock BuildSetWindowBlock(std::uint8_t transferLength)
{
    EngineCommandBlock block = Classic10(AVOP_SET_WINDOW);
    // The lowest byte of the three-byte length; bytes 6 and 7 stay zero, which is enough because
    // the argument cannot exceed 255.
    block.bytes[8] = transferLength;
    return block;
}

EngineCommandBlock BuildObjectPositionBlock() { return Classic10(AVOP_OBJECT_POSITION); }

EngineCommandBlock BuildReadNewBlock(EngineDataType dataType, std::uint32_t length)
{
    return NewTransfer(AVOP_READ_NEW, dataType, length);
}

EngineCommandBlock BuildSendNewBlock(EngineDataType dataType, std::uint32_t length)
{
    return NewTransfer(AVOP_SEND_NEW, dataType, length);
}

EngineCommandBlock BuildInquiryNewBlock(std::uint8_t allocationLength)
{
    EngineCommandBlock block = New12(AVOP_INQUIRY_NEW);
    // The allocation length sits in byte 10 here, not in byte 4 as in the classic INQUIRY, and is
    // still one byte wide: a longer reply cannot be asked for in one command.
    block.bytes[10] = allocationLength;
    return block;
}

EngineCommandBlock BuildRequestSenseNewBlock(bool automaticSense)
{
    EngineCommandBlock block = New12(AVOP_REQUEST_SENSE_NEW);
    block.bytes[10] = kRequestSenseNewLength;
    // The flag is inverted: an automatic sense leaves the byte at 0, a sense requested on its own
    // sets it to 1.
    block.bytes[11] = automaticSense ? 0 : 1;
    return block;
}

EngineCommandBlock BuildSetWindowNewBlock()
{
    EngineCommandBlock block = New12(AVOP_SET_WINDOW_NEW);
    block.bytes[10] = kSetWindowNewLength;
    return block;
}

EngineCommandBlock BuildReserveUnitNewBlock(std::uint8_t unit)
{
    EngineCommandBlock block = New12(AVOP_RESERVE_UNIT_NEW);
    // The unit is in the last byte of the block in both generations: byte 5 of 6 there, byte 11 of
    // 12 here.
    block.bytes[11] = unit;
    return block;
}

EngineCommandBlock BuildReleaseUnitNewBlock(std::uint8_t unit)
{
    EngineCommandBlock block = New12(AVOP_RELEASE_UNIT_NEW);
    block.bytes[11] = unit;
    return block;
}

EngineCommandBlock BuildGetStatusNewBlock(std::uint8_t page, std::uint8_t allocationLength)
{
    EngineCommandBlock block = New12(AVOP_GET_STATUS_NEW);
    block.bytes[9] = page;
    block.bytes[10] = allocationLength;
    return block;
}

EngineCommandBlock BuildResetFWNewBlock() { return New12(AVOP_RESET_FW_NEW); }
