// CEngineInterface: its life, the binding of the device and the code of a
// transfer failure. The transaction is in engine_transport.cpp, the identity
// and sense operations in engine_identity_ops.cpp.
#include "driver/device/engine_interface.h"

#include "driver/device/engine_command_lock.h"
#include "driver/device/engine_identity_reply.h"
#include "driver/device/scanner_error_codes.h"

CEngineInterface::CEngineInterface() { EngineCommandLock(); }

CEngineInterface::~CEngineInterface() = default;

bool CEngineInterface::SetDevice(CDevice* pDevice, const EngineInquiryData* pCachedInquiry, DWORD dwProbeTimeout)
{
    m_pSCSIDevice = nullptr;
    // A null pointer or a device of another class gives null here, which drops the earlier binding
    // and fails the call.
    m_pUSBDevice = dynamic_cast<CUSBDevice*>(pDevice);
    if (m_pUSBDevice == nullptr) return false;
    if (pCachedInquiry != nullptr) {
        m_InquiryData = *pCachedInquiry;
        return true;
    }
    if (dwProbeTimeout != 0) {
        const DWORD saved = m_dwTimeout;
        m_dwTimeout = dwProbeTimeout;
        // The probe's result is ignored, as the identity alone decides; the previous timeout is
        // restored before INQUIRY runs.
        if (m_bNewCommandSet) TestUnitReadyNew();
        else TestUnitReady();
        m_dwTimeout = saved;
    }
    const auto inquire = [this] { return m_bNewCommandSet ? InquiryNew(m_InquiryData) : Inquiry(m_InquiryData); };
    // Clearing first keeps an identity from an earlier binding from passing the qualifier test
    // when INQUIRY delivers nothing.
    m_InquiryData.Clear();
    inquire();
    if (m_InquiryData.Get(InquiryField::ProductQualifier) == kInquiryProductQualifierScanner) return true;
    // The return value of inquire is not used on either try: the qualifier byte in the block
    // decides.
    inquire();
    return m_InquiryData.Get(InquiryField::ProductQualifier) == kInquiryProductQualifierScanner;
}

DWORD CEngineInterface::InterfaceToScannerError()
{
    const DWORD error = m_pUSBDevice != nullptr ? m_pUSBDevice->LastError() : 0;
    LOG_ERROR_MSG(u"InterfaceToScannerError(): %d", error);
    // With no device bound, this maps error 0 together with a device that is not open.
    return Win32ToScannerError(error, m_pUSBDevice != nullptr && m_pUSBDevice->IsOpen());
}
