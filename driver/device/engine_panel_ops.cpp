// The scanner's panel through CEngineInterface: the button status, the
// indicator number and the input tray (abilities and height).
#include "driver/common/lld_text_helpers.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "support/utilities/format_utils.h"

using engine_ops::Received;
using engine_ops::TrueFalse;

// The caller's record is replaced even when the read fails, so the return value has to be checked
// before status is used. The record is built from the reply buffer together with the received
// count, which starts at 0.
bool CEngineInterface::ReadButtonStatus(ButtonStatusRecord& status)
{
    LOG_INFO_MSG(u"ReadButtonStatus Entered");
    std::array<BYTE, kButtonStatusLength> reply{};
    DWORD received = 0;
    const bool result = Read(AVDT_BUTTON_STATUS, reply.data(), static_cast<DWORD>(reply.size()), &received);
    status = ButtonStatusFromReply(Received(reply, received));
    LogButtonStatus(status);
    LOG_INFO_MSG(u"ReadButtonStatus Exit. [%s]", TrueFalse(result));
    return result;
}

// Works as ReadButtonStatus does, but asks for four bytes more because the record follows a 4-byte
// header that ButtonStatusFromNewReply skips: the function number, record byte 6, arrives as reply
// byte 10.
bool CEngineInterface::ReadButtonStatusNew(ButtonStatusRecord& status)
{
    LOG_INFO_MSG(u"ReadButtonStatusNew Entered");
    std::array<BYTE, kButtonStatusNewLength> reply{};
    DWORD received = 0;
    const bool result = ReadNew(AVDT_BUTTON_STATUS, reply.data(), static_cast<DWORD>(reply.size()), &received);
    status = ButtonStatusFromNewReply(Received(reply, received));
    LogButtonStatus(status);
    LOG_INFO_MSG(u"ReadButtonStatusNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SendLEDNum(ULONGLONG ullValue)
{
    LOG_INFO_MSG(u"SendLEDNum Entered");
    const auto payload = BuildLEDNumPayload(ullValue);
    const bool result = Send(AVDT_LED_NUMBER, kLEDNumberQualifier, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"SendLEDNum Exit. [%s]", TrueFalse(result));
    return result;
}

// Just the low byte of dwNumber reaches the payload, so 0x105 goes out as 5; the return value
// tells how the transfer went, not whether the number fitted.
bool CEngineInterface::SendLEDNumNew(DWORD dwNumber)
{
    LOG_INFO_MSG(u"SendLEDNumNew Entered");
    const auto payload = BuildLEDNumNewPayload(dwNumber);
    const bool result = SendNew(AVDT_LED_NUMBER, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"SendLEDNumNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::ReadInputTrayAbility(InputTrayAbility& ability)
{
    LOG_INFO_MSG(u"ReadInputTrayAbility Entered");
    std::array<BYTE, kInputTrayAbilityReplyLength> reply{};
    DWORD received = 0;
    const bool result = ReadNew(AVDT_INPUT_TRAY, reply.data(), static_cast<DWORD>(reply.size()), &received);
    // Assigned whatever the result, as with the button status. CurrentHeight sits at record offset
    // 26, that is reply bytes 30-31, so the reply must arrive in full for it to be filled.
    ability = InputTrayAbilityFromReply(Received(reply, received));
    if (J82_DATA_LOG_ON(this, LOG_INFO)) {
        _LogDataFmtInfo(u"\nCurrentHeight: %d", ability.Get(InputTrayField::CurrentHeight));
    }
    LOG_INFO_MSG(u"ReadInputTrayAbility Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SendTrayHeight(WORD wHeight)
{
    return SendWordValueNew(u"SendTrayHeight", AVDT_INPUT_TRAY, wHeight);
}

void CEngineInterface::LogButtonStatus(const ButtonStatusRecord& status)
{
    // Leaving here keeps the string building below from running when data logging is off.
    if (!J82_DATA_LOG_ON(this, LOG_INFO)) return;
    const auto index = status.Get(ButtonStatusField::Index);
    std::u16string text = FormatString(u"\nStatus: 0x%02X", status.Get(ButtonStatusField::Status));
    text += u"Index: " + FormatByteList(index.data(), index.size());
    text += FormatString(u"Func Num: 0x%02X\n\n", status.Get(ButtonStatusField::FuncNum));
    // The finished text goes in as the argument of %s, not as the format itself, so its content
    // cannot be read as format directives.
    _LogDataFmtInfo(u"%s", text.c_str());
}
