#pragma once

// Payloads and reply rules of the scan operations (engine_interface.h), as
// computation over bytes. Multi-byte numbers on the wire are big-endian,
// byte by byte; the few fields the engine takes in the host's order (the
// second-generation colour matrix, the ultrasonic sensors' 16-bit value) are
// written little-endian explicitly, so the bytes are the same whatever
// machine builds them.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "driver/device/engine_sense_data.h"

// Second-generation gamma table of one channel: bytes 0-2 zero, bytes 3-4
// the payload length (table + 8, 16 bits), bytes 5-6 the channel, byte 7
// 0x10, the table from byte 8. No value when the payload would not fit its
// 16-bit length field or the table holds fewer than `length` bytes.
inline constexpr std::size_t kGammaNewHeaderLength = 8;
std::optional<std::vector<std::uint8_t>> BuildGammaTableNewPayload(std::uint16_t channel,
                                                                   std::span<const std::uint8_t> table,
                                                                   std::uint32_t length);

// The colour matrix: nine 16-bit coefficients.
using EngineColourMatrix = std::array<std::uint16_t, 9>;
inline constexpr std::size_t kMatrixLength = 18;
inline constexpr std::size_t kMatrixNewLength = 22;
// Classic: the nine coefficients big-endian.
std::array<std::uint8_t, kMatrixLength> BuildMatrixPayload(const EngineColourMatrix& matrix);
// Second generation: 0, 0, 2, 22, then the coefficients as the host holds
// them (low byte first).
std::array<std::uint8_t, kMatrixNewLength> BuildMatrixNewPayload(const EngineColourMatrix& matrix);

// JPEG quantisation tables: the luminance table, then the chrominance
// table, 64 bytes each.
inline constexpr std::size_t kJPEGTablesLength = 128;
inline constexpr std::size_t kJPEGTablesNewLength = 132;
using JPEGQuantizationTables = std::array<std::uint8_t, kJPEGTablesLength>;
// Second generation: 0, 0, 0x64, 132, then the 128 bytes.
std::array<std::uint8_t, kJPEGTablesNewLength> BuildJPEGTablesNewPayload(const JPEGQuantizationTables& tables);

// Classic truncation length: the low half big-endian, followed (4-byte form)
// by the high half big-endian; the 2-byte form when `shortForm`.
std::vector<std::uint8_t> BuildTruncLenPayload(std::uint32_t length, bool shortForm);
// Second generation, 10 bytes: 0, 0, 0x64, 10, 0, 1, the low 16 bits
// big-endian, 0, 0.
inline constexpr std::size_t kTruncLenNewLength = 10;
std::array<std::uint8_t, kTruncLenNewLength> BuildTruncLenNewPayload(std::uint32_t length);

// Image-processing parameters: the caller's 68-byte record with bytes 2-5
// replaced by 2, 68, 0, 0.
inline constexpr std::size_t kImageProcessingLength = 68;
using ImageProcessingRecord = std::array<std::uint8_t, kImageProcessingLength>;
ImageProcessingRecord BuildIPNewPayload(const ImageProcessingRecord& record);

// Reset of the double-feed-detection button selection: 0, 0, 1, 12, 1,
// seven zero bytes.
inline constexpr std::size_t kResetDFDSelectionLength = 12;
std::array<std::uint8_t, kResetDFDSelectionLength> BuildResetDFDSelectionPayload();

// Paper control: 0, 0, 2, mode, 0, 0, 0.
inline constexpr std::uint8_t kPaperControlEject = 1;
inline constexpr std::uint8_t kPaperControlRewind = 2;
inline constexpr std::size_t kPaperControlLength = 7;
std::array<std::uint8_t, kPaperControlLength> BuildPaperControlPayload(std::uint8_t mode);

// The ultrasonic double-feed sensors: a 16-bit value (left and centre
// sensor bytes) and a byte (the right one).
struct UltrasonicSensorRecord {
    std::uint16_t wValue = 0;
    std::uint8_t byValue = 0;
};
inline constexpr std::size_t kUltrasonicSensorLength = 7;
// 0, 0, 1, 7, the 16-bit value low byte first (as the host holds it), the byte.
std::array<std::uint8_t, kUltrasonicSensorLength> BuildUltrasonicSensorPayload(const UltrasonicSensorRecord& record);

// Fixed reply lengths.
inline constexpr std::size_t kDuplexTransferModeLength = 7;
inline constexpr std::uint8_t kMediaStatusNewLength = 5;
inline constexpr std::uint8_t kDFDButtonStatusLength = 36;
inline constexpr std::uint8_t kMediaStatusPage = 0;
inline constexpr std::uint8_t kDFDButtonPage = 3;
inline constexpr std::size_t kLampStatusNewLength = 5;
inline constexpr std::size_t kStatusReplyByte = 4;  // the status byte of the 5- and 36-byte replies

// Duplex transfer mode reply: bytes 5-6 turned from big-endian into host
// order (little-endian) in place.
void ConvertDuplexTransferModeReply(std::array<std::uint8_t, kDuplexTransferModeLength>& reply);

// What an image read that ended in CHECK CONDITION means. The engine ends an
// image with sense key 3 (or the ILI bit), ASC 0x80 and ASCQ 0x04 (end of
// image), 0x21 (blank page) or 0x22 (end of one side); InfoBytes then counts
// the bytes delivered (incoming end flag false) or the bytes missing (true).
enum class ImageReadEnd : std::uint8_t {
    None,        // not an end-of-image condition: the read failed
    EndOfImage,  // ASCQ 0x04
    BlankPage,   // ASCQ 0x21
    SideEnd,     // ASCQ 0x22
};
ImageReadEnd ClassifyImageReadSense(const EngineSenseData& sense);

// The byte count of an image read that ended with an end-of-image condition:
// the length when InfoBytes passes it; else InfoBytes, or length - InfoBytes
// when the incoming end flag is set. Never more than the bytes the data
// phase really moved (`transferred`).
std::uint32_t ImageReadByteCount(std::uint32_t infoBytes, std::uint32_t length, bool endFlagIn,
                                 std::uint32_t transferred);

// The background check of the second-generation background raster: the
// bytes at s, 2s, 3s ... below the length (s = length / 20) are sampled; a
// sample of 64 or more is light. True (clear the raster) when more than 70
// percent of the samples are light and the integer mean of the last three
// reference bytes is below 64. A raster shorter than 20 bytes has no samples
// and is never cleared.
bool BackgroundRasterIsCovered(std::span<const std::uint8_t> raster, std::span<const std::uint8_t, 9> reference);
