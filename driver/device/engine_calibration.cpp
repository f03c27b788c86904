/*
 * Decodes calibration replies: the format record, with its two-byte fields turned to host order,
 * the progress and the step count.
 */
#include "driver/device/engine_calibration.h"

EngineCalibrationFormat CalibrationFormatFromReply(std::span<const std::uint8_t> reply)
{
    EngineCalibrationFormat record;
    CopyFromWire(record.bytes, reply, kCalibrationWireFields);
    return record;
}

EngineCalibrationFormat CalibrationFormatFromNewReply(std::span<const std::uint8_t> reply)
{
    if (reply.size() <= 4) {
        return EngineCalibrationFormat{};
    }
    // The second-generation record starts at byte 4, so the classic decoder can take the rest.
    return CalibrationFormatFromReply(reply.subspan(4));
}

bool CalibrationFinished(std::span<const std::uint8_t> statusReply)
{
    return statusReply.size() > 4 && statusReply[4] == 0;
}

std::optional<std::uint32_t> CalibrationStepCount(std::span<const std::uint8_t> reply)
{
    if (reply.size() < kCalibrationStatusLength) {
        return std::nullopt;
    }
    // Bytes 1, 2, 3, 4 give 4096 + 512 + 48 + 4 = 4660 steps.
    return std::uint32_t{reply[4]} * 4096 + std::uint32_t{reply[5]} * 256 + std::uint32_t{reply[6]} * 16 + reply[7];
}
