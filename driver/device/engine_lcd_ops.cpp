// The LCD through CEngineInterface (second generation): display frames, one
// string entry, all string entries and the string information header.
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "driver/device/scanner_error_codes.h"

using engine_ops::Received;
using engine_ops::TrueFalse;

// Completes the caller's buffer in place, then sends only the length its frame count calls for,
// whatever dwBufferLength says: with 2 frames, 2 x 1086 + 10 = 2182 bytes go out even from a
// larger buffer. Afterwards bytes 7-8 are big-endian, so the frame number must be stored again in
// host order before the same buffer is sent a second time.
bool CEngineInterface::SendLCDDisplayData(BYTE* pbyBuffer, DWORD dwBufferLength)
{
    LOG_INFO_MSG(u"SendLCDDisplayData Entered");
    bool result = false;
    const std::optional<std::size_t> length =
        pbyBuffer != nullptr ? PrepareLCDDisplayData(std::span<std::uint8_t>(pbyBuffer, dwBufferLength)) : std::nullopt;
    if (!length) {
        // The buffer does not hold the frames its header counts.
        m_dwLastError = SCANERR_WRONG_PARAMETER;
    } else {
        result = SendNew(AVDT_LCD_DISPLAY, pbyBuffer, static_cast<DWORD>(*length));
    }
    LOG_INFO_MSG(u"SendLCDDisplayData Exit. [%s]", TrueFalse(result));
    return result;
}

// The record is changed in place: its two 16-bit values are big-endian on return, so a record sent
// again must be refilled in host order first.
bool CEngineInterface::SendLCDSpecifyStringDataNew(std::array<BYTE, kLCDStringRecordLength>& record)
{
    LOG_INFO_MSG(u"SendLCDSpecifyStringDataNew Entered");
    PrepareLCDStringRecord(record);
    const bool result = SendNew(AVDT_LCD_STRING_DATA, record.data(), static_cast<DWORD>(record.size()));
    LOG_INFO_MSG(u"SendLCDSpecifyStringDataNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::ReadLCDSpecifyStringDataAllNew(BYTE* pbyBuffer, DWORD dwLength)
{
    LOG_INFO_MSG(u"ReadLCDSpecifyStringDataAllNew Entered");
    bool result = false;
    if (pbyBuffer == nullptr) {
        m_dwLastError = SCANERR_WRONG_PARAMETER;
    } else {
        // The cut length serves both the READ and the span converted below, so the conversion
        // stays within the bytes asked for.
        const WORD length = LCDStringDataReadLength(dwLength);
        DWORD received = 0;
        result = ReadNew(AVDT_LCD_STRING_DATA, pbyBuffer, length, &received);
        // Converted as far as the buffer goes; the total length in the reply
        // bounds the entries taken.
        ConvertLCDStringDataAll(std::span<std::uint8_t>(pbyBuffer, length));
    }
    LOG_INFO_MSG(u"ReadLCDSpecifyStringDataAllNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::ReadLCDStringInfoHeaderNew(LCDStringInfoHeader& header)
{
    LOG_INFO_MSG(u"ReadLCDStringInfoHeaderNew Entered");
    std::array<BYTE, kLCDStringInfoLength> reply{};
    DWORD received = 0;
    const bool result = ReadNew(AVDT_LCD_STRING_INFO, reply.data(), static_cast<DWORD>(reply.size()), &received);
    // The header is replaced whether or not the READ succeeded, so callers must check the result
    // before using it.
    header = LCDStringInfoHeaderFromReply(Received(reply, received));
    LOG_INFO_MSG(u"ReadLCDStringInfoHeaderNew Exit. [%s]", TrueFalse(result));
    return result;
}
