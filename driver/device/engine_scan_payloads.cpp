/*
 * Builds the byte payloads of the scan transfers and interprets what comes back from them. The
 * builders start from a zeroed buffer or a copy of the caller's record, then overwrite the bytes
 * that matter, so reserved positions need no code of their own. For image reads,
 * ClassifyImageReadSense decides whether a failed read was really the end of an image, and
 * ImageReadByteCount gives the usable byte count in that case. The functions keep no state between
 * calls.
 */
#include "driver/device/engine_scan_payloads.h"

#include <algorithm>

#include "driver/common/byte_order.h"

namespace {

constexpr std::uint8_t kGammaNewFormat = 0x10;
constexpr std::uint8_t kMatrixNewFormat = 2;
constexpr std::uint8_t kJPEGFormat = 0x64;
constexpr std::uint8_t kTruncLenFormat = 0x64;
constexpr std::uint8_t kIPFormat = 2;
constexpr std::uint8_t kEndOfImageASC = 0x80;
constexpr std::uint8_t kASCQEndOfImage = 0x04;
constexpr std::uint8_t kASCQBlankPage = 0x21;
constexpr std::uint8_t kASCQSideEnd = 0x22;
constexpr std::uint8_t kMediumErrorKey = 3;
constexpr std::uint8_t kLightSample = 64;
constexpr std::size_t kBackgroundSamplesPerRaster = 20;

}  // namespace

std::optional<std::vector<std::uint8_t>> BuildGammaTableNewPayload(std::uint16_t channel,
                                                                   std::span<const std::uint8_t> table,
                                                                   std::uint32_t length)
{
    // Summed in 64 bits so that a length near the 32-bit limit cannot wrap round and pass the
    // check. The largest table accepted is 65527 bytes, as 65527 + 8 = 0xFFFF.
    const std::uint64_t total = std::uint64_t{length} + kGammaNewHeaderLength;
    if (total > 0xFFFF || table.size() < length) return std::nullopt;
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(total), 0);
    StoreBE16(&payload[3], static_cast<std::uint16_t>(total));
    StoreBE16(&payload[5], channel);
    payload[7] = kGammaNewFormat;
    std::copy_n(table.begin(), length, payload.begin() + kGammaNewHeaderLength);
    return payload;
}

std::array<std::uint8_t, kMatrixLength> BuildMatrixPayload(const EngineColourMatrix& matrix)
{
    std::array<std::uint8_t, kMatrixLength> payload{};
    for (std::size_t i = 0; i < matrix.size(); ++i) StoreBE16(&payload[2 * i], matrix[i]);
    return payload;
}

std::array<std::uint8_t, kMatrixNewLength> BuildMatrixNewPayload(const EngineColourMatrix& matrix)
{
    std::array<std::uint8_t, kMatrixNewLength> payload{};
    payload[2] = kMatrixNewFormat;
    payload[3] = static_cast<std::uint8_t>(kMatrixNewLength);
    // Low byte first, unlike BuildMatrixPayload: coefficient 0x0123 becomes 23 01 here and 01 23
    // there, so the two payloads cannot share a body.
    for (std::size_t i = 0; i < matrix.size(); ++i) StoreLE16(&payload[4 + 2 * i], matrix[i]);
    return payload;
}

std::array<std::uint8_t, kJPEGTablesNewLength> BuildJPEGTablesNewPayload(const JPEGQuantizationTables& tables)
{
    std::array<std::uint8_t, kJPEGTablesNewLength> payload{};
    payload[2] = kJPEGFormat;
    payload[3] = static_cast<std::uint8_t>(kJPEGTablesNewLength);
    std::copy(tables.begin(), tables.end(), payload.begin() + 4);
    return payload;
}

std::vector<std::uint8_t> BuildTruncLenPayload(std::uint32_t length, bool shortForm)
{
    std::vector<std::uint8_t> payload(shortForm ? 2 : 4, 0);
    // The cast keeps the low 16 bits, and the low half goes first although each half is
    // big-endian: 0x00012345 gives 23 45 00 01 in the long form and 23 45 in the short one.
    StoreBE16(&payload[0], static_cast<std::uint16_t>(length));
    if (!shortForm) StoreBE16(&payload[2], static_cast<std::uint16_t>(length >> 16));
    return payload;
}

std::array<std::uint8_t, kTruncLenNewLength> BuildTruncLenNewPayload(std::uint32_t length)
{
    std::array<std::uint8_t, kTruncLenNewLength> payload{};
    payload[2] = kTruncLenFormat;
    payload[3] = static_cast<std::uint8_t>(kTruncLenNewLength);
    payload[5] = 1;
    // Lengths above 0xFFFF lose their high half here: 70000 is stored as 4464.
    StoreBE16(&payload[6], static_cast<std::uint16_t>(length));
    return payload;
}

ImageProcessingRecord BuildIPNewPayload(const ImageProcessingRecord& record)
{
    // Works on a copy, so the caller's record keeps its own bytes 2-5.
    ImageProcessingRecord payload = record;
    payload[2] = kIPFormat;
    payload[3] = static_cast<std::uint8_t>(kImageProcessingLength);
    payload[4] = 0;
    payload[5] = 0;
    return payload;
}

std::array<std::uint8_t, kResetDFDSelectionLength> BuildResetDFDSelectionPayload()
{
    std::array<std::uint8_t, kResetDFDSelectionLength> payload{};
    payload[2] = 1;
    payload[3] = static_cast<std::uint8_t>(kResetDFDSelectionLength);
    payload[4] = 1;
    return payload;
}

std::array<std::uint8_t, kPaperControlLength> BuildPaperControlPayload(std::uint8_t mode)
{
    std::array<std::uint8_t, kPaperControlLength> payload{};
    payload[2] = 2;
    payload[3] = mode;
    return payload;
}

std::array<std::uint8_t, kUltrasonicSensorLength> BuildUltrasonicSensorPayload(const UltrasonicSensorRecord& record)
{
    std::array<std::uint8_t, kUltrasonicSensorLength> payload{};
    payload[2] = 1;
    payload[3] = static_cast<std::uint8_t>(kUltrasonicSensorLength);
    StoreLE16(&payload[4], record.wValue);
    payload[6] = record.byValue;
    return payload;
}

void ConvertDuplexTransferModeReply(std::array<std::uint8_t, kDuplexTransferModeLength>& reply)
{
    // This swaps the two bytes, so it must run exactly once per reply; a second call would restore
    // the wire order.
    StoreLE16(&reply[5], LoadBE16(&reply[5]));
}

ImageReadEnd ClassifyImageReadSense(const EngineSenseData& sense)
{
    // Either mark is enough: a sense key of 3, or the incorrect-length bit with some other key.
    // The ASC and ASCQ must still match below, so an ordinary medium error stays None.
    if (sense.SenseKey() != kMediumErrorKey && !sense.IncorrectLength()) return ImageReadEnd::None;
    if (sense.Get(SenseField::ASC) != kEndOfImageASC) return ImageReadEnd::None;
    switch (sense.Get(SenseField::ASCQ)) {
    case kASCQEndOfImage: return ImageReadEnd::EndOfImage;
    case kASCQBlankPage: return ImageReadEnd::BlankPage;
    case kASCQSideEnd: return ImageReadEnd::SideEnd;
    default: return ImageReadEnd::None;
    }
}

std::uint32_t ImageReadByteCount(std::uint32_t infoBytes, std::uint32_t length, bool endFlagIn,
                                 std::uint32_t transferred)
{
    std::uint32_t count = 0;
    // Besides capping the count, this test keeps length - infoBytes from wrapping below zero. With
    // length 1000, infoBytes 200 gives 800 when endFlagIn is set and 200 when it is not; infoBytes
    // 1200 gives 1000.
    if (infoBytes > length) count = length;
    else count = endFlagIn ? length - infoBytes : infoBytes;
    // Last limit, applied to all the cases above: a computed 800 with 512 bytes transferred
    // returns 512, so the caller does not count bytes that never arrived.
    return std::min(count, transferred);
}

bool BackgroundRasterIsCovered(std::span<const std::uint8_t> raster, std::span<const std::uint8_t, 9> reference)
{
    const std::size_t step = raster.size() / kBackgroundSamplesPerRaster;
    // Without this return a step of 0 would keep the loop below from advancing.
    if (step == 0) return false;
    std::size_t samples = 0;
    std::size_t light = 0;
    // Starts at step, not at 0, and stops before the end, so 40 bytes give step 2 and 19 samples
    // (2 to 38). Sizes that are not a multiple of 20 can give more, which is why samples are
    // counted.
    for (std::size_t at = step; at < raster.size(); at += step) {
        ++samples;
        if (raster[at] >= kLightSample) ++light;
    }
    const unsigned referenceMean = (unsigned{reference[6]} + reference[7] + reference[8]) / 3;
    // Comparing products avoids a rounded percentage: of 19 samples, 14 light ones pass (1400 >
    // 1330) and 13 do not (1300). The mean is rounded down, so reference bytes 63, 64, 64 give 63
    // and still count as dark.
    return light * 100 > samples * 70 && referenceMean < kLightSample;
}
