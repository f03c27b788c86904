// Opening a session: the device semaphore and the old driver's event for the
// length of the open, the device, the command layer, the scanner's
// configuration, then the wake-up event and the process's button thread.
//
// Own mode reserves the scanner and reads its configuration from the device.
// Shared mode (another process holds the scanner, but this process has read
// its identity before) reserves nothing and touches nothing on the scanner:
// the device is opened without draining and the cached identity is used.
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/common/wide_to_narrow.h"
#include "driver/pyr_engine_lld.h"
#include "driver/session/process_session_state.h"
#include "driver/settings/scanner_identity_cache.h"
#include "platform/sync/sync.h"

DWORD CPYREngineLLD::OpenScanner()
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"OpenScanner");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);

    m_dwDoubleFeedRestartCode = 0;
    m_bUnit2Reserved = false;
    m_dwReadTimeout = m_dwNormalTimeout;
    m_EngineScanner.m_bLongFormat = (m_dwWindowFormat & 0xFF) != 0;
    m_EngineScanner.m_bNewCommandSet = m_bSecondGeneration;
    m_dwPageNumber = 1;
    m_dwBatchPageCounter = 1;
    m_pSettings->SetFriendlyName(WideToNarrow(FriendlyName()));

    bool ownMode = true;
    if (m_ulStatus != PYRLLD_STATUS_CLOSED) {
        LOG_ERROR_MSG(u"OpenScanner failed because scanner is already open");
        result = LLD_ERR_WRONG_SEQUENCE;
    } else {
        result = CreateDeviceSemaphore(m_strSemaphorePrefix);
    }
    if (result == LLD_ERR_OK && m_ulStatus == PYRLLD_STATUS_CLOSED) {
        result = ReserveDeviceSemaphore(m_dwNormalTimeout);
        if (result == LLD_ERR_IN_USE && IsScannerIdentityCached()) {
            ownMode = false;
            result = LLD_ERR_OK;
        } else if (result != LLD_ERR_OK && result != LLD_ERR_IN_USE) {
            UnLoadOldLLDSyncObject();
        }
    }
    if (result == LLD_ERR_OK && LoadOldLLDSyncObject()) {
        UnlockOldLLDSyncObject();
        if (ownMode && !LockOldLLDSyncObject(m_dwNormalTimeout)) {
            ReleaseDeviceSemaphore();
            if (IsScannerIdentityCached()) {
                ownMode = false;
            } else {
                LOG_ERROR_MSG(u"OpenScanner failed to reserve the OldLLDNamedMutex");
                CloseDeviceSemaphore();
                UnLoadOldLLDSyncObject();
                result = LLD_ERR_IN_USE;
            }
        }
    }

    if (result == LLD_ERR_OK && m_ulStatus == PYRLLD_STATUS_CLOSED) {
        DWORD opened = LLD_ERR_OK;
        m_bClosedBySessionEvent = false;
        m_ScannerDevice.SetUniqueName(m_strDevicePath);
        if (!m_ScannerDevice.Open(ownMode)) {
            LOG_ERROR_MSG(u"OpenScanner failed because m_ScannerDevice.Open() failed");
            opened = LLD_ERR_NOT_CONNECTED;
        }
        if (opened == LLD_ERR_OK) {
            EngineInquiryData cachedInquiry;
            EngineNVRAMData cachedNVRAM;
            const bool useCache = !ownMode && GetCachedScannerIdentity(cachedInquiry, cachedNVRAM);
            if (!m_EngineScanner.SetDevice(&m_ScannerDevice, useCache ? &cachedInquiry : nullptr,
                                           m_dwSetDeviceProbeTimeout)) {
                LOG_ERROR_MSG(u"OpenScanner failed because m_EngineScanner.SetDevice() failed");
                opened = LLD_ERR_NOT_CONNECTED;
            }
        }
        if (opened == LLD_ERR_OK) {
            opened = GetScannerCfg(ownMode);
            if (opened != LLD_ERR_OK) {
                LOG_ERROR_MSG(u"OpenScanner failed because GetScannerCfg() failed with error %d", opened);
            }
        }
        if (ownMode) {
            // Held only for the open: LockScanner reserves the scanner again.
            ReleaseDeviceSemaphore();
            UnlockOldLLDSyncObject();
        }
        if (opened != LLD_ERR_OK) {
            if (m_ScannerDevice.IsOpen()) m_ScannerDevice.Close();
            CloseDeviceSemaphore();
            UnLoadOldLLDSyncObject();
        }
        result = opened;
    }

    if (result == LLD_ERR_OK) {
        if (OpenNamedEvent(m_strSemaphorePrefix + u"WakeupTransaction") == LLD_ERR_OK) SignalWakeupTransaction();
        SessionLockGuard guard(SessionLock());
        ++ProcessSession().openCount;
        StartButtonThread();
        m_ulStatus = PYRLLD_STATUS_OPEN;
    }
    FUNC_TRACE_END();
    return result;
}
