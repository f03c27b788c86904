#pragma once

// The engine's operation codes (byte 0 of every command block), the data
// types of READ and SEND, and the qualifiers of the classic SEND.
//
// Classic operations use 6- and 10-byte blocks, second-generation ones (the
// `_NEW` codes) 12-byte blocks. The second generation has no TEST UNIT READY,
// SCAN or OBJECT POSITION of its own: its test-unit-ready is a REQUEST SENSE.
#include <cstdint>
#include <optional>

enum EngineOpcode : std::uint8_t {
    AVOP_TEST_UNIT_READY = 0x00,    // classic, 6; with byte 5 = 1 the reset-unit command
    AVOP_REQUEST_SENSE = 0x03,      // classic, 6; in 22 or 32 bytes
    AVOP_MEDIA_CHECK = 0x08,        // classic, 6; in 1 byte
    AVOP_INQUIRY = 0x12,            // classic, 6; in
    AVOP_RESERVE_UNIT = 0x16,       // classic, 6
    AVOP_RELEASE_UNIT = 0x17,       // classic, 6
    AVOP_SCAN = 0x1B,               // classic, 6
    AVOP_SET_WINDOW = 0x24,         // classic, 10; out
    AVOP_READ = 0x28,               // classic, 10; in
    AVOP_SEND = 0x2A,               // classic, 10; out
    AVOP_OBJECT_POSITION = 0x31,    // classic, 10
    AVOP_READ_NEW = 0xA8,           // 12; in
    AVOP_SEND_NEW = 0xAA,           // 12; out
    AVOP_INQUIRY_NEW = 0xE2,        // 12; in
    AVOP_REQUEST_SENSE_NEW = 0xE3,  // 12; in 44 bytes
    AVOP_SET_WINDOW_NEW = 0xE4,     // 12; out 96 bytes
    AVOP_RESERVE_UNIT_NEW = 0xE6,   // 12
    AVOP_RELEASE_UNIT_NEW = 0xE7,   // 12
    AVOP_GET_STATUS_NEW = 0xE8,     // 12; in
    AVOP_RESET_FW_NEW = 0xFF,       // 12; no data, sent with direction write
};

// Data types of READ and SEND: byte 2 of a classic block, a 16-bit number in
// bytes 3-4 of a second-generation one. Codes from 0x100 up exist only in the
// second generation.
enum EngineDataType : std::uint16_t {
    AVDT_IMAGE_DATA = 0x00,
    AVDT_CALIBRATION = 0x60,
    AVDT_READ_NVRAM = 0x69,
    AVDT_CALIBRATION_STATUS = 0x6D,
    AVDT_CALIBRATION_STEPS = 0x6F,
    AVDT_GAMMA_TABLE = 0x81,
    AVDT_COLOR_MATRIX = 0x83,
    AVDT_SEND_NVRAM = 0x85,
    AVDT_FLASH_RAM = 0x86,
    AVDT_JPEG_QUANTIZATION = 0x8B,
    AVDT_ULTRASONIC_SENSOR = 0x8E,
    AVDT_TRUNC_LEN_A = 0x95,
    AVDT_TRUNC_LEN_B = 0x96,
    AVDT_IMAGE_PROCESSING = 0x98,
    AVDT_PAPER_CONTROL = 0x99,
    AVDT_BACKGROUND_RASTER = 0x9B,
    AVDT_LAMP = 0xA0,
    AVDT_BUTTON_STATUS = 0xA1,
    AVDT_POWER_SAVING_TIME = 0xA2,
    AVDT_LED_NUMBER = 0xA4,
    AVDT_POWER_OFF_TIME = 0xA9,
    AVDT_DUPLEX_TRANSFER_MODE = 0xB2,
    AVDT_INPUT_TRAY = 0xD5,
    AVDT_LCD_STRING_INFO = 0xE0,
    AVDT_LCD_STRING_DATA = 0xE2,
    AVDT_LCD_DISPLAY = 0xF0,
    AVDT_RESET_DFD_SELECTION = 0xFF,
    AVDT_POWER_SAVING_TIME_NEW = 0x105,
    AVDT_POWER_OFF_TIME_NEW = 0x106,
    AVDT_ERP_TIME = 0x10F,
    AVDT_IMPR_INQUIRY = 0x200,
    AVDT_IMPR_INFO = 0x201,
    AVDT_IMPR_PARAMETER = 0x202,
    AVDT_IMPR_PAGE_SETTING = 0x203,
    AVDT_IMPR_SEPARATE_FONT = 0x204,
    AVDT_IMPR_DIGIT_FONT = 0x205,
    AVDT_IMPR_PRINT_OUT_DATA = 0x206,
    AVDT_IMPR_DATE_TIME = 0x207,
    AVDT_IMPR_NVM_DATA = 0x20B,
    AVDT_IMPR_ENABLE = 0x20C,
    AVDT_IMPR_START = 0x20D,
    AVDT_IMPR_INK_REMAINING = 0x20F,
    AVDT_IMPR_CLEAN = 0x211,
};

// Qualifiers (bytes 4-5) of the classic READ and SEND.
inline constexpr std::uint16_t kReadQualifier = 0x0A0D;  // every classic READ
inline constexpr std::uint16_t kColorMatrixQualifier = 0x0D0A;
inline constexpr std::uint16_t kNVRAMQualifier = 0x12;
inline constexpr std::uint16_t kFlashRAMQualifier = 2;
inline constexpr std::uint16_t kTruncLenQualifier = 1;
inline constexpr std::uint16_t kJPEGTablesQualifier = 0x0A0D;
inline constexpr std::uint16_t kLEDNumberQualifier = 0x0A0D;
inline constexpr std::uint16_t kTimerQualifier = 0;  // lamp, sleep time, power-off time

// The qualifier of a classic SEND of `type`; a gamma table carries its
// channel (0, 1, 2). No value for a type the classic generation does not send.
constexpr std::optional<std::uint16_t> ClassicSendQualifier(EngineDataType type, std::uint8_t channel = 0)
{
    switch (type) {
    case AVDT_GAMMA_TABLE: return channel;
    case AVDT_COLOR_MATRIX: return kColorMatrixQualifier;
    case AVDT_SEND_NVRAM: return kNVRAMQualifier;
    case AVDT_FLASH_RAM: return kFlashRAMQualifier;
    case AVDT_TRUNC_LEN_A:
    case AVDT_TRUNC_LEN_B: return kTruncLenQualifier;
    case AVDT_JPEG_QUANTIZATION: return kJPEGTablesQualifier;
    case AVDT_LED_NUMBER: return kLEDNumberQualifier;
    case AVDT_LAMP:
    case AVDT_POWER_SAVING_TIME:
    case AVDT_POWER_OFF_TIME: return kTimerQualifier;
    default: return std::nullopt;
    }
}
