// One command transaction of CEngineInterface: command, data and status
// phases over the USB device, the status evaluation with its automatic
// REQUEST SENSE, and the code of a failure.
#include <algorithm>

#include "driver/api/lld_result_codes.h"
#include "driver/device/engine_command_lock.h"
#include "driver/device/engine_interface.h"
#include "driver/device/engine_request_record.h"
#include "driver/device/scanner_error_codes.h"
#include "driver/device/scanner_error_text.h"

namespace {

constexpr DWORD kClassicBlockLength = 10;
constexpr DWORD kStatusLength = 3;
constexpr DWORD kClassicStatusLength = 1;

}  // namespace

bool CEngineInterface::ExecuteCommand(const BYTE* pbyCdb, DWORD dwCdbLength, void* pvBuffer, DWORD dwLength,
                                      int nDirection, DWORD* pdwTransferred)
{
    EngineCommandGuard lock;
    if (pdwTransferred != nullptr) *pdwTransferred = 0;
    if ((pvBuffer == nullptr || dwLength == 0) && nDirection != kNoData) {
        nDirection = kNoData;
        LOG_WARN_MSG(u"Detected no data condition and incorrect direction flag, correcting");
    }
    m_Cdb.fill(0);
    if (pbyCdb != nullptr) std::copy_n(pbyCdb, std::min<DWORD>(dwCdbLength, m_Cdb.size()), m_Cdb.begin());
    if (!m_bInRequestSense) {
        m_SenseData.Clear();
        m_dwLastError = 0;
    }
    if (m_pUSBDevice == nullptr) {
        // Nothing bound: there is no device to talk to.
        m_dwLastError = LLD_ERR_NOT_CONNECTED;
        LOG_ERROR_MSG(u"Calling GetLastError(): %s", GetErrorText(m_dwLastError).c_str());
        return false;
    }
    m_pUSBDevice->SetTimeout(m_dwTimeout);

    DWORD transferred = 0;
    bool result = CommandPhase();
    if (!result) {
        m_dwLastError = InterfaceToScannerError();
        LOG_ERROR_MSG(u"Detected Write Command Phase failure");
        m_pUSBDevice->CancelPipe(CUSBDevice::kWritePipe);
    } else {
        if (pvBuffer != nullptr && (nDirection == kDataIn || nDirection == kDataOut)) {
            result = DataPhase(pvBuffer, dwLength, nDirection, transferred);
        } else if (pvBuffer != nullptr) {
            LOG_INFO_MSG(u"Actual bytes transferred = %d", 0);
        }
        if (result) result = StatusPhase();
    }

    // The status of this command, or the one an earlier command left when a
    // phase failed before the status phase.
    if (m_byStatus == kStatusCheckCondition) {
        LOG_WARN_MSG(u"Received a check condition status byte.");
        if (!m_bInRequestSense) {
            TakeUpCheckCondition(transferred);
            result = false;
        }
    } else {
        LOG_INFO_MSG(u"Status Byte: %02X", m_byStatus);
    }

    // A read that ended short with GOOD status: the bytes it did not read
    // are no data. Only a caller that takes the count may go on with them.
    if (result && nDirection == kDataIn && transferred < dwLength && pdwTransferred == nullptr) {
        m_dwLastError = SCANERR_UNKNOWN;
        result = false;
    }
    if (!result && m_dwLastError != SCANERR_NO_SENSE) {
        LOG_ERROR_MSG(u"Calling GetLastError(): %s", GetErrorText(m_dwLastError).c_str());
    }
    if (pdwTransferred != nullptr) *pdwTransferred = transferred;
    return result;
}

bool CEngineInterface::CommandPhase()
{
    if (m_bNewCommandSet) {
        LOG_INFO_MSG(u"Executing Send USB Request");
        std::array<BYTE, io_block_ex::kSize> record = BuildEngineCommandRecord(m_Cdb.data());
        DWORD returned = 0;
        return m_pUSBDevice->DeviceIoControl(IOCTL_SEND_USB_REQUEST, record.data(), io_block_ex::kSize, m_Cdb.data(),
                                             kEngineCommandBlockLength, &returned, false);
    }
    // A 6-byte block goes out zero-padded to 10 bytes.
    return m_pUSBDevice->Write(m_Cdb.data(), kClassicBlockLength, true) == kClassicBlockLength;
}

bool CEngineInterface::DataPhase(void* pvBuffer, DWORD dwLength, int nDirection, DWORD& transferred)
{
    if (nDirection == kDataOut) {
        transferred = m_pUSBDevice->Write(pvBuffer, dwLength, false);
        if (transferred == 0) {
            m_dwLastError = InterfaceToScannerError();
            LOG_ERROR_MSG(u"Detected Write Data Phase failure");
            CancelAndResetPipes(CUSBDevice::kWritePipe, CUSBDevice::kReadPipe);
            return false;
        }
    } else {
        transferred = m_pUSBDevice->Read(pvBuffer, dwLength, false);
        if (transferred == 0 && m_pUSBDevice->LastError() == 0) {
            // The engine refused the data with an empty packet: its status
            // follows on bulk-in and belongs to this command, so it is read
            // here and never left for the next command to find.
            LOG_INFO_MSG(u"Actual bytes transferred = %d", 0);
            return true;
        }
        if (transferred == 0) {
            m_dwLastError = InterfaceToScannerError();
            LOG_ERROR_MSG(u"Detected Read Data Phase failure");
            CancelAndResetPipes(CUSBDevice::kReadPipe, CUSBDevice::kWritePipe);
            if (m_dwLastError == SCANERR_UNKNOWN) m_dwLastError = InterfaceToScannerError();
            return false;
        }
    }
    LOG_INFO_MSG(u"Actual bytes transferred = %d", transferred);
    return true;
}

bool CEngineInterface::StatusPhase()
{
    std::array<BYTE, kStatusLength> status{};
    const DWORD wanted = m_bNewCommandSet ? kStatusLength : kClassicStatusLength;
    const DWORD received = m_pUSBDevice->Read(status.data(), wanted, false);
    m_byStatus = m_bNewCommandSet ? status[2] : status[0];
    if (received == wanted) return true;
    m_dwLastError = InterfaceToScannerError();
    LOG_ERROR_MSG(u"Detected Read Status Phase failure");
    CancelAndResetPipes(CUSBDevice::kReadPipe, CUSBDevice::kWritePipe);
    return false;
}

void CEngineInterface::TakeUpCheckCondition(DWORD transferred)
{
    m_bInRequestSense = true;
    const bool sensed = m_bNewCommandSet ? RequestSenseNew(m_SenseData, 1) : RequestSense(m_SenseData);
    if (sensed) m_dwLastError = SenseToScannerError(m_SenseData);
    m_SenseData.Set(SenseField::CommandInfo, transferred);
    m_bInRequestSense = false;
    m_byStatus = kStatusCheckCondition;
}

void CEngineInterface::CancelAndResetPipes(DWORD first, DWORD second)
{
    m_pUSBDevice->CancelPipe(first);
    m_pUSBDevice->ResetPipe(first);
    m_pUSBDevice->CancelPipe(second);
    m_pUSBDevice->ResetPipe(second);
}
