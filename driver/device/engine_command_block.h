#pragma once

// Command blocks of both generations, each built by one function into a
// zeroed block. Classic blocks are 6 or 10 bytes (the transport sends both as
// 10 bytes, a 6-byte block zero-padded), second-generation blocks 12 bytes.
// Multi-byte numbers are written big-endian, byte by byte; a classic
// transfer length keeps only its low 24 bits, a classic data type its low
// byte (codes from 0x100 are second generation only).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "driver/device/engine_opcodes.h"

struct EngineCommandBlock {
    static constexpr std::size_t kMaxLength = 12;

    std::array<std::uint8_t, kMaxLength> bytes{};  // bytes beyond `length` are zero
    std::size_t length = 0;                        // 6, 10 or 12

    const std::uint8_t* data() const { return bytes.data(); }
    std::size_t size() const { return length; }
    std::span<const std::uint8_t> span() const { return std::span<const std::uint8_t>(bytes).first(length); }
};

// Classic 6-byte blocks.
EngineCommandBlock BuildTestUnitReadyBlock();
EngineCommandBlock BuildResetUnitBlock();                    // TEST UNIT READY with byte 5 = 1
EngineCommandBlock BuildRequestSenseBlock(bool longFormat);  // allocation 32, else 22
EngineCommandBlock BuildMediaCheckBlock(std::uint8_t checkType);
EngineCommandBlock BuildInquiryBlock(std::uint8_t allocationLength);
EngineCommandBlock BuildReserveUnitBlock(std::uint8_t unit);
EngineCommandBlock BuildReleaseUnitBlock(std::uint8_t unit);
EngineCommandBlock BuildScanBlock();

// Classic 10-byte blocks.
EngineCommandBlock BuildReadBlock(EngineDataType dataType, std::uint32_t length);  // qualifier 0x0A0D
EngineCommandBlock BuildSendBlock(EngineDataType dataType, std::uint16_t qualifier, std::uint32_t length);
EngineCommandBlock BuildSetWindowBlock(std::uint8_t transferLength);  // 8 + descriptor length
EngineCommandBlock BuildObjectPositionBlock();

// Second-generation 12-byte blocks.
EngineCommandBlock BuildReadNewBlock(EngineDataType dataType, std::uint32_t length);
EngineCommandBlock BuildSendNewBlock(EngineDataType dataType, std::uint32_t length);
EngineCommandBlock BuildInquiryNewBlock(std::uint8_t allocationLength);
// Byte 11 is 1 unless the sense is the transport's own after a CHECK
// CONDITION (`automaticSense`).
EngineCommandBlock BuildRequestSenseNewBlock(bool automaticSense);
EngineCommandBlock BuildSetWindowNewBlock();  // 96 bytes follow
EngineCommandBlock BuildReserveUnitNewBlock(std::uint8_t unit);
EngineCommandBlock BuildReleaseUnitNewBlock(std::uint8_t unit);
// Page 0 media status, 3 the double-feed-detection button.
EngineCommandBlock BuildGetStatusNewBlock(std::uint8_t page, std::uint8_t allocationLength);
EngineCommandBlock BuildResetFWNewBlock();

// Reply lengths fixed by the command set.
inline constexpr std::uint8_t kRequestSenseLongLength = 32;
inline constexpr std::uint8_t kRequestSenseShortLength = 22;
inline constexpr std::uint8_t kRequestSenseNewLength = 44;
inline constexpr std::uint8_t kSetWindowNewLength = 96;
