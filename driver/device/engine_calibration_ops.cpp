// Calibration through CEngineInterface: the calibration format of both
// generations, the second generation's calibration run (start, then polls
// of its progress) and its number of steps.
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "support/utilities/format_utils.h"

using engine_ops::Received;
using engine_ops::TrueFalse;

// The classic read. The format is assigned even when the read fails, from whatever bytes were
// reported as received, so the caller must look at the result before it uses the fields.
bool CEngineInterface::ReadCalibrationFormat(EngineCalibrationFormat& format)
{
    LOG_INFO_MSG(u"ReadCalibrationFormat Entered");
    std::array<BYTE, kCalibrationFormatLength> reply{};
    DWORD received = 0;
    // Asking for the received count lets a reply shorter than the buffer through; the parser is
    // then given only that part, not the zeros behind it.
    const bool result = Read(AVDT_CALIBRATION, reply.data(), static_cast<DWORD>(reply.size()), &received);
    format = CalibrationFormatFromReply(Received(reply, received));
    LogCalibrationFormat(format);
    LOG_INFO_MSG(u"ReadCalibrationFormat Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::ReadCalibrationFormatNew(EngineCalibrationFormat& format)
{
    LOG_INFO_MSG(u"ReadCalibrationFormatNew Entered");
    std::array<BYTE, kCalibrationFormatNewLength> reply{};
    DWORD received = 0;
    const bool result = ReadNew(AVDT_CALIBRATION, reply.data(), static_cast<DWORD>(reply.size()), &received);
    format = CalibrationFormatFromNewReply(Received(reply, received));
    LogCalibrationFormat(format);
    LOG_INFO_MSG(u"ReadCalibrationFormatNew Exit. [%s]", TrueFalse(result));
    return result;
}

// One step of the calibration run, to be called again and again by the caller. The first call
// sends the start and polls once; later calls only poll, because m_bCalibrationStarted carries the
// run from call to call. True means that the commands of this step succeeded, not that the
// calibration is over: the end shows as m_bCalibrationStarted back at false. A further call after
// that starts a new run.
bool CEngineInterface::CalibrationStepNew()
{
    LOG_INFO_MSG(u"CalibrationStepNew Entered");
    bool result = true;
    if (!m_bCalibrationStarted) {
        result = SendNew(AVDT_CALIBRATION, kCalibrationStartPayload.data(),
                         static_cast<DWORD>(kCalibrationStartPayload.size()));
        // Set only after the start was sent, so a failed start is sent again by the next call, and
        // no poll follows it in this one.
        if (result) m_bCalibrationStarted = true;
    }
    if (result) {
        std::array<BYTE, kCalibrationStatusLength> reply{};
        DWORD received = 0;
        result = ReadNew(AVDT_CALIBRATION_STATUS, reply.data(), static_cast<DWORD>(reply.size()), &received);
        // A failed poll leaves the flag set: the next call polls the same run again instead of
        // starting another.
        if (result && CalibrationFinished(Received(reply, received))) m_bCalibrationStarted = false;
    }
    LOG_INFO_MSG(u"CalibrationStepNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::ReadCalibrationStepCountNew(DWORD& dwCount)
{
    LOG_INFO_MSG(u"ReadCalibrationStepCountNew Entered");
    std::array<BYTE, kCalibrationStatusLength> reply{};
    // The count needs all eight bytes: a short reply fails the read.
    const bool result = ReadNew(AVDT_CALIBRATION_STEPS, reply.data(), static_cast<DWORD>(reply.size()));
    // The count is written on failure too. A reply from which no count can be taken gives 0, while
    // the result still tells only whether the read succeeded, so true together with 0 is possible.
    dwCount = CalibrationStepCount(reply).value_or(0);
    LOG_INFO_MSG(u"ReadCalibrationStepCountNew Exit. [%s]", TrueFalse(result));
    return result;
}

void CEngineInterface::LogCalibrationFormat(const EngineCalibrationFormat& format)
{
    // Leaves before any formatting, so the text is built only when the data log takes it.
    if (!J82_DATA_LOG_ON(this, LOG_INFO)) return;
    using namespace CalibrationField;
    // Widens each field to unsigned, so one argument type reaches the format whatever the field's
    // own width.
    const auto line = [](const char16_t* text, unsigned value) { return FormatString(text, value); };
    std::u16string text;
    text += line(u"\nPixel Per Line = %d\n", format.Get(PixelPerLine));
    text += line(u"Bytes Per Channel = %d\n", format.Get(BytesPerChannel));
    text += line(u"lineCount = %d\n", format.Get(LineCount));
    text += line(u"Flag = 0x%02X\n", format.Get(Flag));
    text += line(u"Ability1 = 0x%02X\n", format.Get(Ability1));
    text += line(u"R Gain = 0x%02X\n", format.Get(RGain));
    text += line(u"G Gain = 0x%02X\n", format.Get(GGain));
    text += line(u"B Gain = 0x%02X\n", format.Get(BGain));
    text += line(u"R Shading = 0x%02X\n", format.Get(RShading));
    text += line(u"G Shading = 0x%02X\n", format.Get(GShading));
    text += line(u"B Shading = 0x%02X\n", format.Get(BShading));
    text += line(u"R DarkShading = 0x%02X\n", format.Get(RDarkShading));
    text += line(u"G DarkShading = 0x%02X\n", format.Get(GDarkShading));
    text += line(u"B DarkShading = 0x%02X\n", format.Get(BDarkShading));
    text += line(u"True Gray Gain = 0x%02X\n", format.Get(TrueGrayGain));
    text += line(u"True Gray ShadingTarget = 0x%02X\n", format.Get(TrueGrayShadingTarget));
    text += line(u"True Gray DarkShading = 0x%02X\n", format.Get(TrueGrayDarkShading));
    // The finished text goes in as an argument of %s and is not itself read as a format.
    _LogDataFmtInfo(u"%s", text.c_str());
}
