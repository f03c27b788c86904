// The identity, sense and unit-readiness operations of CEngineInterface that
// the transport and SetDevice rely on: INQUIRY and REQUEST SENSE of both
// generations, TEST UNIT READY of both.
#include <new>
#include <span>
#include <vector>

#include "driver/api/lld_result_codes.h"
#include "driver/common/lld_text_helpers.h"
#include "driver/device/engine_command_block.h"
#include "driver/device/engine_identity_reply.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"
#include "driver/device/scanner_error_codes.h"
#include "support/utilities/format_utils.h"

using engine_ops::Received;
using engine_ops::TrueFalse;

// Reads the classic identity in two steps: a 5-byte header, then the full reply if the header
// shows a scanner. If the second command fails, the result is false but the header bytes already
// applied stay in the block.
bool CEngineInterface::Inquiry(EngineInquiryData& inquiry)
{
    LOG_INFO_MSG(u"Inquiry Entered");
    // The block may still hold 6 from an earlier inquiry, and bytes that are not received keep
    // their old value. Without this reset an empty reply would pass the scanner check below.
    inquiry.Set(InquiryField::ProductQualifier, 0);
    // 159 is the largest length ClassicInquiryFullLength returns, so the second read fits as well.
    std::array<BYTE, 159> reply{};
    DWORD received = 0;
    EngineCommandBlock cdb = BuildInquiryBlock(kInquiryHeaderLength);
    bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), reply.data(), kInquiryHeaderLength, kDataIn,
                                &received);
    if (result) ApplyClassicInquiryReply(inquiry, Received(reply, received));
    if (result && inquiry.Get(InquiryField::ProductQualifier) == kInquiryProductQualifierScanner) {
        const BYTE length = ClassicInquiryFullLength(inquiry.Get(InquiryField::AdditionalLength));
        reply.fill(0);
        cdb = BuildInquiryBlock(length);
        result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), reply.data(), length, kDataIn, &received);
        if (result) ApplyClassicInquiryReply(inquiry, Received(reply, received));
    }
    LOG_INFO_MSG(u"Inquiry Exit. [%s]", TrueFalse(result));
    return result;
}

// Runs the two-command inquiry that PlanInquiryNewBody lays out. When the plan is Done, neither
// branch below runs, and the header command's success is returned with the block untouched.
bool CEngineInterface::InquiryNew(EngineInquiryData& inquiry)
{
    LOG_INFO_MSG(u"InquiryNew Entered");
    std::array<BYTE, 128> header{};
    DWORD received = 0;
    EngineCommandBlock cdb = BuildInquiryNewBlock(kInquiryHeaderLength);
    bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), header.data(), kInquiryHeaderLength,
                                kDataIn, &received);
    if (result) {
        const InquiryNewPlan plan = PlanInquiryNewBody(Received(header, received));
        if (plan.step == InquiryNewStep::Unreadable) {
            // Nothing can be asked for; no read over bytes that never came.
            m_dwLastError = SCANERR_UNKNOWN;
            result = false;
        } else if (plan.step == InquiryNewStep::ReadBody) {
            std::vector<BYTE> body;
            try {
                // The buffer can be larger than the transfer: an announced length of 300 gives 300
                // zeroed bytes but asks for only 44.
                body.assign(plan.bufferSize, 0);
            } catch (const std::bad_alloc&) {
                // An allocation failure becomes a false result, and the two checks below then skip
                // both the command and the conversion.
                result = false;
            }
            if (result) {
                cdb = BuildInquiryNewBlock(plan.allocationLength);
                result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), body.data(), plan.allocationLength,
                                       kDataIn, &received);
            }
            if (result) {
                const InquiryNewCapabilities caps = ConvertInquiryNewReply(Received(body, received), inquiry);
                // A bit the reply is too short to hold comes back as false. OR-ing keeps an
                // ability learned earlier from being withdrawn by such a reply.
                m_bTrayHeightSupported = m_bTrayHeightSupported || caps.trayHeightSupported;
                m_bUltrasonicControlSupported = m_bUltrasonicControlSupported || caps.ultrasonicControlSupported;
                m_bAbilityFlag1 = m_bAbilityFlag1 || caps.abilityFlag1;
                m_bHasImprinter = m_bHasImprinter || caps.hasImprinter;
                m_bAbilityFlag7 = m_bAbilityFlag7 || caps.abilityFlag7;
                if (caps.backgroundReference) m_BackgroundReference = *caps.backgroundReference;
            }
        }
    }
    LOG_INFO_MSG(u"InquiryNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::RequestSense(EngineSenseData& sense)
{
    LOG_INFO_MSG(u"RequestSense Entered");
    // Stays raised through the command and the logging. The single exit lowers it on success and
    // failure alike, so an early return added here would have to lower it too.
    m_bInRequestSense = true;
    std::array<BYTE, kRequestSenseLongLength> reply{};
    // m_bLongFormat picks both this length and the command block below; the two must describe the
    // same transfer.
    const BYTE length = m_bLongFormat ? kRequestSenseLongLength : kRequestSenseShortLength;
    DWORD received = 0;
    const EngineCommandBlock cdb = BuildRequestSenseBlock(m_bLongFormat);
    const bool result =
        DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), reply.data(), length, kDataIn, &received);
    // On failure the caller's sense data is left as it was, so the log line below then shows the
    // earlier contents.
    if (result) ApplyClassicSenseReply(sense, Received(reply, received));
    LogSense(sense);
    m_bInRequestSense = false;
    LOG_INFO_MSG(u"RequestSense Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::RequestSenseNew(EngineSenseData& sense, int nAutomatic)
{
    LOG_INFO_MSG(u"RequestSenseNew Entered");
    m_bInRequestSense = true;
    // Unlike RequestSense, a failed command leaves the caller with zeros rather than the previous
    // sense data.
    sense.Clear();
    std::array<BYTE, kRequestSenseNewLength> reply{};
    DWORD received = 0;
    const EngineCommandBlock cdb = BuildRequestSenseNewBlock(nAutomatic != 0);
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), reply.data(), kRequestSenseNewLength,
                                      kDataIn, &received);
    if (result) sense = ConvertSenseNewReply(Received(reply, received));
    LogSense(sense);
    m_bInRequestSense = false;
    LOG_INFO_MSG(u"RequestSenseNew Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::TestUnitReady()
{
    LOG_INFO_MSG(u"TestUnitReady Entered");
    const EngineCommandBlock cdb = BuildTestUnitReadyBlock();
    // The command carries no data, so the answer is simply whether it succeeded; sense data is not
    // looked at here.
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), nullptr, 0, kNoData);
    LOG_INFO_MSG(u"TestUnitReady Exit. [%s]", TrueFalse(result));
    return result;
}

// Sends no readiness command of its own: it requests sense data into m_SenseData and calls the
// unit ready when the sense key is 0. The previous contents of m_SenseData are lost.
bool CEngineInterface::TestUnitReadyNew()
{
    LOG_INFO_MSG(u"TestUnitReadyNew Entered");
    bool result = false;
    if (RequestSenseNew(m_SenseData, 0)) {
        // Written on the ready path too, so m_dwLastError changes even when the method returns
        // true.
        m_dwLastError = SenseToScannerError(m_SenseData);
        result = m_SenseData.SenseKey() == 0;
    } else {
        // Whatever made the sense request fail, the caller finds this one code.
        m_dwLastError = LLD_ERR_NOT_CONNECTED;
    }
    LOG_INFO_MSG(u"TestUnitReadyNew Exit. [%s]", TrueFalse(result));
    return result;
}

void CEngineInterface::LogSense(const EngineSenseData& sense)
{
    // Leaves before any text is built, so a switched-off data log costs no formatting.
    if (!J82_DATA_LOG_ON(this, LOG_INFO)) return;
    const auto bytes = [&](BytesField field) {
        const auto run = sense.Get(field);
        return FormatByteList(run.data(), run.size());
    };
    std::u16string text = FormatString(u"\nErrorCode = 0x%02X\n", sense.Get(SenseField::ErrorCode));
    text += FormatString(u"SegNum = 0x%02X\n", sense.Get(SenseField::SegNum));
    text += FormatString(u"SenseKey = 0x%02X\n", sense.Get(SenseField::SenseKey));
    text += FormatString(u"InfoBytes = %d\n", sense.Get(SenseField::InfoBytes));
    text += FormatString(u"AddLength = 0x%02X\n", sense.Get(SenseField::AddLength));
    text += u"CommandInfo: " + bytes(SenseField::CommandInfoBytes);
    text += FormatString(u"Additional Sense Code = 0x%02X\n", sense.Get(SenseField::ASC));
    text += FormatString(u"Additional Sense Qualifier= 0x%02X\n", sense.Get(SenseField::ASCQ));
    text += u"SenseKeySpecific: " + bytes(SenseField::SenseKeySpecific);
    text += u"\nASByte: " + bytes(SenseField::ASByte);
    // The text goes in as an argument, not as the format, so a percent sign in it could not be
    // read as a format specifier.
    _LogDataFmtInfo(u"%s", text.c_str());
}
