// The firmware flash transfer through CEngineInterface: the classic SEND
// carries the data as it is, the second generation's behind its 9-byte
// header.
#include "driver/api/lld_result_codes.h"
#include "driver/device/engine_flash_payload.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "driver/device/scanner_error_codes.h"

using engine_ops::TrueFalse;

bool CEngineInterface::SendFlashRAM(const BYTE* pbyData, DWORD dwLength)
{
    LOG_INFO_MSG(u"SendFlashRAM Entered");
    bool result = false;
    if (pbyData == nullptr && dwLength != 0) {
        m_dwLastError = SCANERR_WRONG_PARAMETER;
    } else {
        result = Send(AVDT_FLASH_RAM, kFlashRAMQualifier, pbyData, dwLength);
    }
    LOG_INFO_MSG(u"SendFlashRAM Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SendFlashRAMNew(const BYTE* pbyData, DWORD dwLength)
{
    LOG_INFO_MSG(u"SendFlashRAM Entered.");
    bool result = false;
    if (pbyData == nullptr && dwLength != 0) {
        m_dwLastError = SCANERR_WRONG_PARAMETER;
    } else {
        const auto payload = BuildFlashRAMNewPayload(std::span<const std::uint8_t>(pbyData, dwLength));
        if (!payload) {
            // Too long for the command's length, or no memory for it: nothing is sent.
            m_dwLastError = LLD_ERR_NO_MEMORY;
        } else {
            result = SendNew(AVDT_FLASH_RAM, payload->data(), static_cast<DWORD>(payload->size()));
        }
    }
    LOG_INFO_MSG(u"SendFlashRAM Exit. [%s]", TrueFalse(result));
    return result;
}
