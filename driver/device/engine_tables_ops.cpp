// The tables sent with a window: gamma tables, colour matrix, JPEG
// quantisation tables, truncation lengths and the image-processing
// parameters.
#include <array>
#include <span>

#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "driver/device/scanner_error_codes.h"

namespace {

constexpr BYTE kMatrixAbilityBit = 0x10;  // AbilityEx3 bit 4: the engine takes a colour matrix

}  // namespace

// Checks all three tables before sending the first, so a short one leaves the engine untouched.
// The tables go out in the order red, green, blue as channels 0, 1 and 2, each with the same
// dwLength.
bool CEngineInterface::SendGammaTables(std::span<const BYTE> red, std::span<const BYTE> green,
                                       std::span<const BYTE> blue, DWORD dwLength)
{
    LOG_INFO_MSG(u"SendGammaTables Entered");
    const std::array<std::span<const BYTE>, 3> tables{red, green, blue};
    bool result = true;
    for (const auto& table : tables) {
        // Send gets a bare pointer and dwLength, so a shorter table would be read past its end. A
        // longer one is accepted and its tail ignored.
        if (table.size() < dwLength) {
            m_dwLastError = SCANERR_WRONG_PARAMETER;
            result = false;
        }
    }
    // Depends on the check above: the dump reads dwLength bytes of the red table. Green and blue
    // are not logged.
    if (result && J82_DATA_LOG_ON(this, LOG_INFO)) {
        _LogDataFmtInfo(u"%s", engine_ops::BytesText(red.data(), dwLength).c_str());
    }
    // The channel number doubles as the transfer's qualifier. The loop ends at the first failed
    // Send, so channels already sent stay sent: if green fails, red has gone out and blue is not
    // tried.
    for (WORD channel = 0; result && channel < tables.size(); ++channel) {
        result = Send(AVDT_GAMMA_TABLE, channel, tables[channel].data(), dwLength);
    }
    LOG_INFO_MSG(u"SendGammaTables Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// Unlike SendGammaTables, each table is checked just before its own transfer. A short blue table
// is therefore found after red and green have been sent, while a dwLength above 65527 is refused
// at channel 0.
bool CEngineInterface::SendGammaTablesNew(std::span<const BYTE> red, std::span<const BYTE> green,
                                          std::span<const BYTE> blue, DWORD dwLength)
{
    LOG_INFO_MSG(u"SendGammaTablesNew Entered");
    const std::array<std::span<const BYTE>, 3> tables{red, green, blue};
    bool result = true;
    for (std::uint16_t channel = 0; result && channel < tables.size(); ++channel) {
        // The channel travels inside the payload here, since SendNew takes no qualifier.
        const auto payload = BuildGammaTableNewPayload(channel, tables[channel], dwLength);
        if (!payload) {
            // The length does not fit the payload's 16-bit length field, or
            // the table is shorter than it: nothing (more) is sent.
            m_dwLastError = SCANERR_WRONG_PARAMETER;
            result = false;
            break;
        }
        result = SendNew(AVDT_GAMMA_TABLE, payload->data(), static_cast<DWORD>(payload->size()));
    }
    LOG_INFO_MSG(u"SendGammaTablesNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

bool CEngineInterface::SendMatrix(const EngineColourMatrix& matrix)
{
    LOG_INFO_MSG(u"SendMatrix Entered");
    if ((m_InquiryData.Get(InquiryField::AbilityEx3) & kMatrixAbilityBit) == 0) {
        LOG_INFO_MSG(u"SendMatrix Not Supported");
    }
    // The classic engine expects big-endian coefficients, so this payload must not be exchanged
    // with the one SendMatrixNew builds.
    const auto payload = BuildMatrixPayload(matrix);
    const bool result = Send(AVDT_COLOR_MATRIX, kColorMatrixQualifier, payload.data(), payload.size());
    LOG_INFO_MSG(u"SendMatrix Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// The coefficients go out low byte first behind a 4-byte header, 22 bytes in all.
bool CEngineInterface::SendMatrixNew(const EngineColourMatrix& matrix)
{
    LOG_INFO_MSG(u"SendMatrixNew Entered");
    const auto payload = BuildMatrixNewPayload(matrix);
    const bool result = SendNew(AVDT_COLOR_MATRIX, payload.data(), payload.size());
    LOG_INFO_MSG(u"SendMatrixNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

bool CEngineInterface::SendJPEGQuantizationTables(const JPEGQuantizationTables& tables)
{
    LOG_INFO_MSG(u"SendJPEGQuantizationTables Entered");
    // The caller's 128 bytes are sent as they stand, with no header, so the luminance table must
    // already come first.
    const bool result = Send(AVDT_JPEG_QUANTIZATION, kJPEGTablesQualifier, tables.data(), tables.size());
    LOG_INFO_MSG(u"SendJPEGQuantizationTables Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

bool CEngineInterface::SendJPEGQuantizationTablesNew(const JPEGQuantizationTables& tables)
{
    LOG_INFO_MSG(u"SendJPEGQuantizationTablesNew Entered");
    // Same tables as in the classic transfer, but behind a 4-byte header whose last byte holds the
    // total size, 132.
    const auto payload = BuildJPEGTablesNewPayload(tables);
    const bool result = SendNew(AVDT_JPEG_QUANTIZATION, payload.data(), payload.size());
    LOG_INFO_MSG(u"SendJPEGQuantizationTablesNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

bool CEngineInterface::SendTruncLen(bool bFlag, DWORD dwLength)
{
    LOG_INFO_MSG(u"SendTruncLen Entered");
    if (J82_DATA_LOG_ON(this, LOG_INFO)) _LogDataFmtInfo(u"Length %u", dwLength);
    const auto payload = BuildTruncLenPayload(dwLength, m_bLongFormat);
    // bFlag picks which of the two data types is addressed; it has no influence on the payload.
    const bool result = Send(bFlag ? AVDT_TRUNC_LEN_B : AVDT_TRUNC_LEN_A, kTruncLenQualifier, payload.data(),
                             static_cast<DWORD>(payload.size()));
    LOG_INFO_MSG(u"SendTruncLen Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// bFlag selects the data type as in SendTruncLen, but the payload has one fixed 10-byte form. The
// log line prints dwLength in full, while the payload carries its low 16 bits, so the two can
// differ for lengths above 65535.
bool CEngineInterface::SendTruncLenNew(bool bFlag, DWORD dwLength)
{
    LOG_INFO_MSG(u"SendTruncLenNew Entered");
    if (J82_DATA_LOG_ON(this, LOG_INFO)) _LogDataFmtInfo(u"Length %u", dwLength);
    const auto payload = BuildTruncLenNewPayload(dwLength);
    const bool result = SendNew(bFlag ? AVDT_TRUNC_LEN_B : AVDT_TRUNC_LEN_A, payload.data(), payload.size());
    LOG_INFO_MSG(u"SendTruncLenNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}

// Callable with either command set: result starts as false and changes only through SendNew, so on
// a classic engine nothing is sent and the caller finds the reason in m_dwLastError.
bool CEngineInterface::SendIPNew(const ImageProcessingRecord& record)
{
    LOG_INFO_MSG(u"SendIPNew Entered.");
    bool result = false;
    if (m_bNewCommandSet) {
        // The header bytes are written into a copy, so the caller need not fill bytes 2-5 and can
        // reuse its record unchanged.
        const ImageProcessingRecord payload = BuildIPNewPayload(record);
        result = SendNew(AVDT_IMAGE_PROCESSING, payload.data(), payload.size());
    } else {
        // The classic engine has no such data type; the failure carries a code.
        m_dwLastError = SCANERR_INVALID_OPCODE;
    }
    LOG_INFO_MSG(u"SendIPNew Exit. [%s]", engine_ops::TrueFalse(result));
    return result;
}
