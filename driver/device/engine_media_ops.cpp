// Media status, the double-feed-detection button, paper control, the
// ultrasonic sensors, the duplex transfer mode and the lamp.
#include <array>

#include "driver/device/engine_command_block.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "driver/device/scanner_error_codes.h"

// On failure byStatus keeps the caller's value, and that value is what the status line logs, so
// only the result tells whether the status is fresh.
bool CEngineInterface::MediaCheck(BYTE& byStatus, BYTE byCheckType)
{
    LOG_INFO_MSG(u"MediaCheck Entered");
    LOG_INFO_MSG(u"Check Type: 0x%02X", byCheckType);
    std::array<BYTE, 1> reply{};
    const EngineCommandBlock cdb = BuildMediaCheckBlock(byCheckType);
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), reply.data(), reply.size(), kDataIn);
    if (result) byStatus = reply[0];
    LOG_INFO_MSG(u"ADF Status : 0x%02X", byStatus);
    LOG_INFO_MSG(u"MediaCheck Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// Works in up to two steps: the status page first, then, only for a status of 0, a sense request
// whose outcome replaces both the result and m_dwLastError. A nonzero status returns without
// asking for sense.
bool CEngineInterface::MediaCheckNew(BYTE& byStatus)
{
    LOG_INFO_MSG(u"MediaCheckNew Entered");
    std::array<BYTE, kMediaStatusNewLength> reply{};
    const EngineCommandBlock cdb = BuildGetStatusNewBlock(kMediaStatusPage, kMediaStatusNewLength);
    bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), reply.data(), reply.size(), kDataIn);
    if (result) byStatus = reply[kStatusReplyByte];
    LOG_INFO_MSG(u"ADF Status : 0x%02X", byStatus);
    if (result && byStatus == 0) {
        // No sheet: the sense says why (an empty feeder, a cover, a jam).
        const bool senseRead = RequestSenseNew(m_SenseData, 0);
        m_dwLastError = SenseToScannerError(m_SenseData);
        // A sense that maps to no error leaves the answer to whether the sense could be read, so
        // true with byStatus 0 means there is no sheet and no fault was reported. Any other sense
        // gives false, with the reason in m_dwLastError.
        result = (m_dwLastError == SCANERR_OK || m_dwLastError == SCANERR_NO_SENSE) ? senseRead : false;
    }
    LOG_INFO_MSG(u"MediaCheckNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// Uses the same status command as MediaCheckNew with a different page. Here 0 is an ordinary
// answer and triggers no sense request.
bool CEngineInterface::GetDFDButtonNew(BYTE& byStatus)
{
    LOG_INFO_MSG(u"GetDFDButtonNew Entered");
    std::array<BYTE, kDFDButtonStatusLength> reply{};
    const EngineCommandBlock cdb = BuildGetStatusNewBlock(kDFDButtonPage, kDFDButtonStatusLength);
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), reply.data(), reply.size(), kDataIn);
    if (result) byStatus = reply[kStatusReplyByte];
    LOG_INFO_MSG(u"DFD Status : 0x%02X", byStatus);
    LOG_INFO_MSG(u"GetDFDButtonNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

bool CEngineInterface::SendResetDFDSelectionNew()
{
    LOG_INFO_MSG(u"SendResetDFDSelectionNew Entered");
    const auto payload = BuildResetDFDSelectionPayload();
    const bool result = SendNew(AVDT_RESET_DFD_SELECTION, payload.data(), payload.size());
    LOG_INFO_MSG(u"SendResetDFDSelectionNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// byMode goes to the payload builder as given; no range is checked here.
bool CEngineInterface::SendPaperControlNew(BYTE byMode)
{
    LOG_INFO_MSG(u"SendPaperControlNew Entered");
    const auto payload = BuildPaperControlPayload(byMode);
    const bool result = SendNew(AVDT_PAPER_CONTROL, payload.data(), payload.size());
    LOG_INFO_MSG(u"SendPaperControlNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// Callers cannot tell from the return value whether the record reached the engine; both the result
// and the exit line are fixed to true.
bool CEngineInterface::SendControlIndividualUltrasonicSensorNew(const UltrasonicSensorRecord& record)
{
    LOG_INFO_MSG(u"SendControlIndividualUltrasonicSensorNew Entered");
    const auto payload = BuildUltrasonicSensorPayload(record);
    // The engine's answer does not decide: the sensors keep their setting.
    SendNew(AVDT_ULTRASONIC_SENSOR, payload.data(), payload.size());
    LOG_INFO_MSG(u"SendControlIndividualUltrasonicSensorNew Exit. [%s]", engine_ops::TrueFalse(true));
    return true;
}

bool CEngineInterface::ReadDuplexTransferMode(std::array<BYTE, kDuplexTransferModeLength>& reply)
{
    LOG_INFO_MSG(u"ReadDuplexTransferMode Entered");
    // Read into a local first, so the caller's array is replaced only by a complete, converted
    // reply and keeps its old contents when the READ fails.
    std::array<BYTE, kDuplexTransferModeLength> received{};
    const bool result = ReadNew(AVDT_DUPLEX_TRANSFER_MODE, received.data(), received.size());
    if (result) {
        ConvertDuplexTransferModeReply(received);
        reply = received;
    }
    LOG_INFO_MSG(u"ReadDuplexTransferMode Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

bool CEngineInterface::LampControl(bool bOn)
{
    LOG_INFO_MSG(u"LampControl Entered");
    // The lamp state travels as a single data byte, 1 for on and 0 for off; the qualifier is the
    // one shared with the timer settings and does not carry the state.
    const std::array<BYTE, 1> payload{static_cast<BYTE>(bOn ? 1 : 0)};
    if (J82_DATA_LOG_ON(this, LOG_INFO)) _LogDataFmtInfo(u"\nLamp: %d", payload[0]);
    const bool result = Send(AVDT_LAMP, kTimerQualifier, payload.data(), payload.size());
    LOG_INFO_MSG(u"LampControl Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// The classic reply is the status byte alone, so it is taken from index 0. On failure byStatus is
// left as the caller set it.
bool CEngineInterface::ReadLampStatus(BYTE& byStatus)
{
    LOG_INFO_MSG(u"ReadLampStatus Entered");
    std::array<BYTE, 1> reply{};
    const bool result = Read(AVDT_LAMP, reply.data(), reply.size());
    if (result) byStatus = reply[0];
    LOG_INFO_MSG(u"Lamp Status: 0x%02X", byStatus);
    LOG_INFO_MSG(u"ReadLampStatus Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// Same data type as the classic READ, but the second-generation reply is longer and holds the
// status at kStatusReplyByte, so the two readers are not interchangeable.
bool CEngineInterface::ReadLampStatusNew(BYTE& byStatus)
{
    LOG_INFO_MSG(u"ReadLampStatusNew Entered");
    std::array<BYTE, kLampStatusNewLength> reply{};
    const bool result = ReadNew(AVDT_LAMP, reply.data(), reply.size());
    if (result) byStatus = reply[kStatusReplyByte];
    LOG_INFO_MSG(u"Lamp Status: 0x%02X", byStatus);
    LOG_INFO_MSG(u"ReadLampStatusNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}
