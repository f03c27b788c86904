// READ and SEND of a data type in both command generations: the block, the
// data phase and the data log of the first bytes moved.
#include "driver/device/engine_command_block.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_op_text.h"

bool CEngineInterface::Read(EngineDataType dataType, void* pvBuffer, DWORD dwLength, DWORD* pdwTransferred)
{
    LOG_INFO_MSG(u"Read Entered");
    LOG_INFO_MSG(u"Data Type: 0x%02X", static_cast<unsigned>(dataType));
    LOG_INFO_MSG(u"Data Type Qualifier: 0x%04X", static_cast<unsigned>(kReadQualifier));
    const EngineCommandBlock cdb = BuildReadBlock(dataType, dwLength);
    // Without a count the transport fails a read that ends short.
    const bool result =
        DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), pvBuffer, dwLength, kDataIn, pdwTransferred);
    if (result && J82_DATA_LOG_ON(this, LOG_INFO)) {
        const DWORD received = pdwTransferred != nullptr ? *pdwTransferred : dwLength;
        _LogDataFmtInfo(u"%s", EngineBytesText(pvBuffer, received).c_str());
    }
    LOG_INFO_MSG(u"Read Exit. [%s]", EngineTrueFalse(result));
    return result;
}

bool CEngineInterface::ReadNew(EngineDataType dataType, void* pvBuffer, DWORD dwLength, DWORD* pdwTransferred)
{
    LOG_INFO_MSG(u"Read Entered");
    LOG_INFO_MSG(u"Data Type: 0x%02X", static_cast<unsigned>(dataType));
    LOG_INFO_MSG(u"Data size: 0x%04X", dwLength);
    const EngineCommandBlock cdb = BuildReadNewBlock(dataType, dwLength);
    // Without a count the transport fails a read that ends short.
    const bool result =
        DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), pvBuffer, dwLength, kDataIn, pdwTransferred);
    if (result && J82_DATA_LOG_ON(this, LOG_INFO)) {
        const DWORD received = pdwTransferred != nullptr ? *pdwTransferred : dwLength;
        _LogDataFmtInfo(u"%s", EngineBytesText(pvBuffer, received).c_str());
    }
    LOG_INFO_MSG(u"Read Exit. [%s]", EngineTrueFalse(result));
    return result;
}

bool CEngineInterface::Send(EngineDataType dataType, WORD wQualifier, const void* pvBuffer, DWORD dwLength)
{
    LOG_INFO_MSG(u"Send Entered");
    LOG_INFO_MSG(u"Data Type: 0x%02X", static_cast<unsigned>(dataType));
    LOG_INFO_MSG(u"Data Type Qualifier: 0x%04X", static_cast<unsigned>(wQualifier));
    if (J82_DATA_LOG_ON(this, LOG_INFO)) _LogDataFmtInfo(u"%s", EngineBytesText(pvBuffer, dwLength).c_str());
    const EngineCommandBlock cdb = BuildSendBlock(dataType, wQualifier, dwLength);
    // A write only reads its buffer.
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), const_cast<void*>(pvBuffer),
                                      dwLength, kDataOut);
    LOG_INFO_MSG(u"Send Exit. [%s]", EngineTrueFalse(result));
    return result;
}

bool CEngineInterface::SendNew(EngineDataType dataType, const void* pvBuffer, DWORD dwLength)
{
    LOG_INFO_MSG(u"Send Entered");
    LOG_INFO_MSG(u"Data Type: 0x%02X", static_cast<unsigned>(dataType));
    LOG_INFO_MSG(u"Data size: 0x%04X", dwLength);
    if (J82_DATA_LOG_ON(this, LOG_INFO)) _LogDataFmtInfo(u"%s", EngineBytesText(pvBuffer, dwLength).c_str());
    const EngineCommandBlock cdb = BuildSendNewBlock(dataType, dwLength);
    const bool result = DoSCSICommand(cdb.data(), static_cast<DWORD>(cdb.size()), const_cast<void*>(pvBuffer),
                                      dwLength, kDataOut);
    LOG_INFO_MSG(u"Send Exit. [%s]", EngineTrueFalse(result));
    return result;
}
