/*
 * Binds one device object and passes each command through DoSCSICommand, which wraps the virtual
 * ExecuteCommand with logging and the transfer count. The base ExecuteCommand fails every command,
 * so a derived class has to supply the transaction. SetDeviceObject comes first, as the bound
 * pointers decide whether a command is run at all.
 */
#include "driver/device/scanner_base.h"

#include "driver/common/lld_text_helpers.h"
#include "support/utilities/format_utils.h"

CScannerBase::CScannerBase() = default;

CScannerBase::~CScannerBase() = default;

bool CScannerBase::SetDeviceObject(CDevice* pDevice, int nType)
{
    m_pSCSIDevice = nullptr;
    m_pUSBDevice = nullptr;
    if (nType == kUsbDeviceType) {
        // The cast gives null when the object is not of the announced type, so a mismatch leaves
        // nothing bound and the function returns false.
        m_pUSBDevice = dynamic_cast<CUSBDevice*>(pDevice);
    } else if (nType == kScsiDeviceType) {
        m_pSCSIDevice = dynamic_cast<CSCSIDevice*>(pDevice);
    } else {
        LOG_ERROR_MSG(u"Attempt to set an incompatible device object failed.");
    }
    return m_pUSBDevice != nullptr || m_pSCSIDevice != nullptr;
}

bool CScannerBase::ExecuteCommand(const BYTE*, DWORD, void*, DWORD, int, DWORD*)
{
    LOG_INFO_MSG(u"DoSCSICommand Entered.");
    LOG_INFO_MSG(u"DoSCSICommand Exit. [%s]", u"FALSE");
    return false;
}

bool CScannerBase::DoSCSICommand(const BYTE* pbyCdb, DWORD dwCdbLength, void* pvBuffer, DWORD dwLength, int nDirection,
                                 DWORD* pdwTransferred)
{
    LOG_INFO_MSG(u"DoSCSICommand Entered.");
    if (J82_DATA_LOG_ON(this, LOG_INFO)) LogCommandBefore(pbyCdb, dwCdbLength, pvBuffer, dwLength, nDirection);
    bool result = false;
    DWORD transferred = 0;
    // With a SCSI device bound no transaction is run: the result stays false and the count 0.
    if (m_pSCSIDevice == nullptr) {
        // The count pointer is passed on only if the caller asked for one, because ExecuteCommand
        // fails a short read when it gets none. Always passing the local would hide that failure.
        result = ExecuteCommand(pbyCdb, dwCdbLength, pvBuffer, dwLength, nDirection,
                                pdwTransferred != nullptr ? &transferred : nullptr);
        // Without a count to report, a read that succeeded read everything.
        if (pdwTransferred == nullptr && result) transferred = dwLength;
    }
    if (result && nDirection == kDataIn && pvBuffer != nullptr && J82_DATA_LOG_ON(this, LOG_INFO)) {
        // Dumps the bytes that arrived, not the size asked for: a counted read of 512 bytes that
        // brings 100 logs 100.
        LogCommandAfter(pbyCdb, dwCdbLength, pvBuffer, transferred);
    }
    if (pdwTransferred != nullptr) *pdwTransferred = transferred;
    LOG_INFO_MSG(u"DoSCSICommand Exit. [%s]", result ? u"TRUE" : u"FALSE");
    return result;
}

void CScannerBase::LogCommandBefore(const BYTE* pbyCdb, DWORD dwCdbLength, const void* pvBuffer, DWORD dwLength,
                                    int nDirection)
{
    std::u16string text = u"Before Sending Command:\n";
    // Shows the direction the caller asked for; ResetFWNew, for one, appears as a write although
    // it carries no data.
    if (nDirection == kDataIn) text += u"(Read Data)\n";
    else if (nDirection == kDataOut) text += u"(Write Data)\n";
    else text += u"(No Data)\n";
    text += FormatString(u"Cmd [%d]: ", dwCdbLength) + FormatByteList(pbyCdb, dwCdbLength) + u"\n";
    // Only a write has its data ready at this point; a read buffer is dumped by LogCommandAfter
    // once it is filled.
    if (nDirection == kDataOut && pvBuffer != nullptr) {
        text += FormatString(u"Data [%d]:", dwLength) + FormatByteList(static_cast<const BYTE*>(pvBuffer), dwLength) +
                u"\n";
    }
    _LogDataFmtInfo(u"%s", text.c_str());
}

void CScannerBase::LogCommandAfter(const BYTE* pbyCdb, DWORD dwCdbLength, const void* pvBuffer, DWORD dwLength)
{
    std::u16string text = u"After Sending Command:\n(Read Data)\n";
    text += FormatString(u"Cmd [%d]: ", dwCdbLength) + FormatByteList(pbyCdb, dwCdbLength) + u"\n";
    text += FormatString(u"Data [%d]: ", dwLength) + FormatByteList(static_cast<const BYTE*>(pvBuffer), dwLength);
    _LogDataFmtInfo(u"%s", text.c_str());
}
