// The post-imprinter through CEngineInterface (second-generation READ and
// SEND): its inquiry, information and non-volatile records, its parameters
// and page setting, enable, start, stop and head cleaning, the ink left.
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "driver/device/scanner_error_codes.h"

using engine_ops::Received;
using engine_ops::TrueFalse;

namespace {

// Inquiry and information replies share this length, which has to match the size of
// ImprInquiryRecord and ImprInfoRecord.
constexpr DWORD kImprRecordLength = 71;

}  // namespace

// The record is overwritten whether or not the read succeeds. Because a count is requested, a
// short reply can succeed too: if 20 bytes arrive, the field at 14-17 is present and the record's
// bytes from 20 on are 0.
bool CEngineInterface::GetImprInquiry(ImprInquiryRecord& record)
{
    LOG_INFO_MSG(u"GetImprInquiry Entered");
    std::array<BYTE, kImprRecordLength> reply{};
    DWORD received = 0;
    const bool result = ReadNew(AVDT_IMPR_INQUIRY, reply.data(), kImprRecordLength, &received);
    record = ImprInquiryFromReply(Received(reply, received));
    LOG_INFO_MSG(u"GetImprInquiry Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::GetImprInfoNew(ImprInfoRecord& record)
{
    LOG_INFO_MSG(u"GetImprInfoNew Entered");
    std::array<BYTE, kImprRecordLength> reply{};
    DWORD received = 0;
    // The short-reply rule of GetImprInquiry holds here too: with 30 bytes received, the field at
    // 26-29 is present and those from 30 on read 0.
    const bool result = ReadNew(AVDT_IMPR_INFO, reply.data(), kImprRecordLength, &received);
    record = ImprInfoFromReply(Received(reply, received));
    LOG_INFO_MSG(u"GetImprInfoNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::GetImprNVMDataNew(ImprNVMDataRecord& record)
{
    LOG_INFO_MSG(u"GetImprNVMDataNew Entered");
    std::array<BYTE, ImprNVMDataRecord::kSize> reply{};
    DWORD received = 0;
    // The buffer has the record's 528 bytes but only 521 are requested, so bytes 521-527 stay 0.
    const bool result =
        ReadNew(AVDT_IMPR_NVM_DATA, reply.data(), static_cast<DWORD>(kImprNVMDataReadLength), &received);
    record = ImprNVMDataFromReply(Received(reply, received));
    LOG_INFO_MSG(u"GetImprNVMDataNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SetImprParameterNew(const ImprParameterRecord& record)
{
    LOG_INFO_MSG(u"SetImprParameterNew Entered");
    const auto payload = BuildImprParameterPayload(record);
    const bool result = SendNew(AVDT_IMPR_PARAMETER, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"SetImprParameterNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SetImprPageSettingNew(BYTE* pbyRecord, DWORD dwBufferLength)
{
    LOG_INFO_MSG(u"SetImprPageSettingNew Entered");
    bool result = false;
    // Checked before the record is touched, because the preparation below rewrites its length
    // field in place and a refused call must leave it in host order.
    if (!m_bNewCommandSet) {
        m_dwLastError = SCANERR_INVALID_COMMAND;
    } else {
        // A null record ends up as no value, like an unusable length, so no span is built over it.
        const std::optional<std::size_t> length =
            pbyRecord != nullptr ? PrepareImprPageSetting(std::span<std::uint8_t>(pbyRecord, dwBufferLength))
                                 : std::nullopt;
        if (!length) {
            // The record announces more than the caller's buffer holds.
            m_dwLastError = SCANERR_WRONG_PARAMETER;
        } else {
            // Only the announced length goes out, not the buffer size: a 100-byte buffer
            // announcing 40 sends 40 bytes. The length field is big-endian by now, so it has to be
            // put back in host order before the same record is passed in again.
            result = SendNew(AVDT_IMPR_PAGE_SETTING, pbyRecord, static_cast<DWORD>(*length));
        }
    }
    LOG_INFO_MSG(u"SetImprPageSettingNew Exit. [%s]", TrueFalse(result));
    return result;
}

// Enable, disable, start, stop and clean all end here; they differ in data type and value byte,
// while name serves the log lines.
bool CEngineInterface::SendImprControl(const char16_t* name, EngineDataType type, BYTE byValue)
{
    LOG_INFO_MSG(u"%s Entered", name);
    const auto payload = BuildImprControlPayload(byValue);
    const bool result = SendNew(type, payload.data(), static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"%s Exit. [%s]", name, TrueFalse(result));
    return result;
}

bool CEngineInterface::EnableImprinterNew()
{
    return SendImprControl(u"EnableImprinterNew", AVDT_IMPR_ENABLE, kImprEnable);
}

bool CEngineInterface::DisableImprinterNew()
{
    return SendImprControl(u"DisableImprinterNew", AVDT_IMPR_ENABLE, kImprDisable);
}

bool CEngineInterface::StartImprinterNew()
{
    return SendImprControl(u"StartImprinterNew", AVDT_IMPR_START, kImprStart);
}

// Stop shares the data type of start and is told apart by its value, 2 against 1.
bool CEngineInterface::StopImprinterNew() { return SendImprControl(u"StopImprinterNew", AVDT_IMPR_START, kImprStop); }

bool CEngineInterface::CleanImprinterNew()
{
    return SendImprControl(u"CleanImprinterNew", AVDT_IMPR_CLEAN, kImprClean);
}

bool CEngineInterface::ReadImprInkRemainingNew(std::array<BYTE, 2>& ink)
{
    LOG_INFO_MSG(u"ReadImprInkRemainingNew Entered");
    std::array<BYTE, kImprInkRemainingLength> reply{};
    // The two ink bytes are the reply's last: a short reply fails the read.
    const bool result = ReadNew(AVDT_IMPR_INK_REMAINING, reply.data(), static_cast<DWORD>(reply.size()));
    // On failure ink keeps the caller's bytes. The reply array always has its full nine bytes, so
    // value_or merely unwraps the optional here.
    if (result) ink = ImprInkRemainingFromReply(reply).value_or(ink);
    LOG_INFO_MSG(u"ReadImprInkRemainingNew Exit. [%s]", TrueFalse(result));
    return result;
}
