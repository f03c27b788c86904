// READ and SEND of both generations: the block of the data type and length,
// the data phase, and the first bytes in the data log.
#include "driver/common/lld_text_helpers.h"
#include "driver/device/engine_command_block.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_helpers.h"

using engine_ops::TrueFalse;

bool CEngineInterface::Read(EngineDataType type, void* pvBuffer, DWORD dwLength, DWORD* pdwReceived)
{
    LOG_INFO_MSG(u"Read Entered");
    LOG_INFO_MSG(u"Data Type: 0x%02X", static_cast<unsigned>(type));
    LOG_INFO_MSG(u"Data Type Qualifier: 0x%04X", kReadQualifier);
    // The same length goes into the block and to the data phase. The classic block has only 24
    // bits for it, so the two agree up to 0xFFFFFF.
    return ReadDataPhase(BuildReadBlock(type, dwLength), pvBuffer, dwLength, pdwReceived);
}

// Unlike Read, which always uses kReadQualifier, the caller chooses the qualifier here, and it
// must belong to the data type.
bool CEngineInterface::Send(EngineDataType type, WORD wQualifier, const void* pvBuffer, DWORD dwLength)
{
    LOG_INFO_MSG(u"Send Entered");
    LOG_INFO_MSG(u"Data Type: 0x%02X", static_cast<unsigned>(type));
    LOG_INFO_MSG(u"Data Type Qualifier: 0x%04X", wQualifier);
    return SendDataPhase(BuildSendBlock(type, wQualifier, dwLength), pvBuffer, dwLength);
}

bool CEngineInterface::ReadNew(EngineDataType type, void* pvBuffer, DWORD dwLength, DWORD* pdwReceived)
{
    LOG_INFO_MSG(u"Read Entered");
    LOG_INFO_MSG(u"Data Type: 0x%02X", static_cast<unsigned>(type));
    LOG_INFO_MSG(u"Data size: 0x%04X", dwLength);
    return ReadDataPhase(BuildReadNewBlock(type, dwLength), pvBuffer, dwLength, pdwReceived);
}

bool CEngineInterface::SendNew(EngineDataType type, const void* pvBuffer, DWORD dwLength)
{
    LOG_INFO_MSG(u"Send Entered");
    LOG_INFO_MSG(u"Data Type: 0x%02X", static_cast<unsigned>(type));
    LOG_INFO_MSG(u"Data size: 0x%04X", dwLength);
    return SendDataPhase(BuildSendNewBlock(type, dwLength), pvBuffer, dwLength);
}

// The common end of Read and ReadNew: it runs the prepared block, reports the received count and
// logs the data. The block must have been built for the same length as dwLength.
bool CEngineInterface::ReadDataPhase(const EngineCommandBlock& cdb, void* pvBuffer, DWORD dwLength, DWORD* pdwReceived)
{
    DWORD received = 0;
    // The count is requested only when the caller wants it. Without it a short reply fails the
    // command, so a null pdwReceived is how a caller demands the full length.
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), pvBuffer, dwLength, kDataIn,
                                      pdwReceived != nullptr ? &received : nullptr);
    // Written on failure as well, so the caller never keeps a stale count.
    if (pdwReceived != nullptr) *pdwReceived = received;
    if (result && pvBuffer != nullptr && J82_DATA_LOG_ON(this, LOG_INFO)) {
        // Limits the log to bytes that came from the device: with 8 requested and 5 received, 5
        // are passed on. Without a count, success means that the full length arrived.
        const DWORD shown = pdwReceived != nullptr ? received : dwLength;
        _LogDataFmtInfo(u"%s", FormatByteList(static_cast<const BYTE*>(pvBuffer), shown).c_str());
    }
    LOG_INFO_MSG(u"Read Exit. [%s]", TrueFalse(result));
    return result;
}

bool CEngineInterface::SendDataPhase(const EngineCommandBlock& cdb, const void* pvBuffer, DWORD dwLength)
{
    // Logged before the command runs, so the payload is on record even when the send fails. A null
    // buffer skips only the log; the command is still issued.
    if (pvBuffer != nullptr && J82_DATA_LOG_ON(this, LOG_INFO)) {
        _LogDataFmtInfo(u"%s", FormatByteList(static_cast<const BYTE*>(pvBuffer), dwLength).c_str());
    }
    // A write's data phase only reads the buffer.
    const bool result =
        DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), const_cast<void*>(pvBuffer), dwLength, kDataOut);
    LOG_INFO_MSG(u"Send Exit. [%s]", TrueFalse(result));
    return result;
}
