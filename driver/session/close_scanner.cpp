// Closing a session: unlock, give back unit 2, and with the process's last
// close stop its button thread and free its LCD strings; then the device
// handle and this object's named objects.
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/engine_command_lock.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/pyr_engine_lld.h"
#include "driver/session/process_session_state.h"

void CPYREngineLLD::CloseDeviceHandleBetweenCommands(bool reopenAtNextRequest)
{
    EngineCommandGuard guard;
    if (m_ScannerDevice.IsOpen()) m_ScannerDevice.Close();
    m_bClosedBySessionEvent = reopenAtNextRequest;
}

DWORD CPYREngineLLD::CloseScanner()
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"CloseScanner");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    // A calibration works on the session: it ends before the session does.
    EndCalibrationThread(true);
    if (m_ulStatus == PYRLLD_STATUS_CLOSED) {
        LOG_ERROR_MSG(u"CloseScanner failed because scanner is not open");
        result = LLD_ERR_WRONG_SEQUENCE;
    } else {
        UnlockScanner();
        if (m_bUnit2Reserved) {
            m_bUnit2Reserved = false;
            m_EngineScanner.m_dwTimeout = m_dwLongTimeout;
            ReleaseUnitOfGeneration(m_EngineScanner, 2);
        }
        {
            SessionLockGuard guard(SessionLock());
            ProcessSessionState& process = ProcessSession();
            --process.openCount;
            if (process.openCount == 0) {
                StopButtonThread(u"CloseScanner failed because button thread is not responding for %dmS");
                process.lcdStrings.clear();
                process.lcdStrings.shrink_to_fit();
                process.lcdHeaderValue = 0;
                process.lcdStringsLoaded = false;
            }
        }
        CloseDeviceHandleBetweenCommands(false);
        CloseDeviceSemaphore();
        UnLoadOldLLDSyncObject();
        m_ulStatus = PYRLLD_STATUS_CLOSED;
    }
    FUNC_TRACE_END();
    return result;
}
