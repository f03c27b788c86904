// Starting a calibration and the thread that runs it: the thread reads the
// number of steps, sends one step after the other with a second between
// them, and leaves the outcome in the maintenance state for
// GetCalibrationStatus. The session's close and the object's destruction
// stop it through its stop event, which every wait of the thread watches.
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/engine_command_lock.h"
#include "driver/maintenance/maintenance_status_document.h"
#include "driver/pyr_engine_lld.h"
#include "platform/sync/sync.h"
#include "support/utilities/message_pump.h"

namespace {

constexpr DWORD kStepWait = 1000;
constexpr DWORD kEndWaitUnits = 30;

DWORD CalibrationThreadProc(LPVOID parameter)
{
    static_cast<CPYREngineLLD*>(parameter)->CalibrationThread();
    return 0;
}

}  // namespace

DWORD CPYREngineLLD::StartCalibration(BSTR* pstrXMLOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"StartCalibration");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (m_ulStatus != PYRLLD_STATUS_LOCKED || m_hCalibrationThread != nullptr) {
        LOG_ERROR_MSG(u"StartCalibration failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else {
        m_dwMaintenanceState = kMaintenanceStarted;
        m_dwCalibrationError = 0;
        m_byCalibrationProgress = 0;
        // Every calibration starts afresh: the flags of an earlier one would
        // end it at once, and the engine's own start flag would skip the
        // start command.
        m_bCalibrated = false;
        m_bCalibrationDone = false;
        {
            EngineCommandGuard guard;
            m_EngineScanner.m_bCalibrationStarted = false;
        }
        ResetEvent(m_hCalibrationStartEvent);
        ResetEvent(m_hCalibrationStopEvent);
        m_hCalibrationThread = CreateThread(nullptr, 0, CalibrationThreadProc, this, 0, nullptr);
        if (m_hCalibrationThread == nullptr) {
            LOG_ERROR_MSG(u"StartCalibration failed because could not create the calibration thread");
            result = LLD_ERR_NO_MEMORY;
        } else if (WaitWithMessagePump(m_hCalibrationStartEvent, m_dwCalibrationWaitUnit) != WAIT_OBJECT_0 &&
                   WaitForSingleObject(m_hCalibrationThread, 0) != WAIT_OBJECT_0) {
            EndCalibrationThread(true);
            result = LLD_ERR_NO_MEMORY;
        }
        if (result == LLD_ERR_OK) {
            m_ulStatus = PYRLLD_STATUS_CALIBRATING;
            if (pstrXMLOut != nullptr) {
                const std::u16string doc = BuildCalibrationStartDocument(m_pSettings->ProductName());
                *pstrXMLOut = SysAllocStringLen(doc.data(), static_cast<UINT>(doc.size()));
            }
        } else {
            m_ulStatus = PYRLLD_STATUS_LOCKED;
        }
    }
    FUNC_TRACE_END();
    return result;
}

void CPYREngineLLD::CalibrationThread()
{
    SetEvent(m_hCalibrationStartEvent);
    const auto fail = [this](DWORD error) {
        m_dwCalibrationError = error;
        m_dwMaintenanceState = kMaintenanceCompleteWithError;
        LOG_ERROR_MSG(u"CalibrationThread failed with %d", static_cast<int>(error));
    };
    // Each command and the reading of its error stay together under the
    // command lock, as the caller's thread may send commands meanwhile.
    const auto command = [this](auto&& send, DWORD& error) {
        EngineCommandGuard guard;
        const bool ok = send();
        error = ok ? 0 : m_EngineScanner.m_dwLastError;
        return ok;
    };

    DWORD steps = 0;
    DWORD error = 0;
    if (!command([&] { return m_EngineScanner.ReadCalibrationStepCountNew(steps); }, error)) {
        fail(error);
        return;
    }
    m_byCalibrationProgress = 0;
    m_dwMaintenanceState = kMaintenanceInProgress;
    if (steps == 0) {
        // Nothing to calibrate: done at once rather than waiting for ever.
        m_bCalibrationDone = true;
        m_byCalibrationProgress = 100;
        m_dwMaintenanceState = kMaintenanceComplete;
        return;
    }
    DWORD sent = 0;
    for (;;) {
        if (sent < steps) {
            if (!command([&] { return m_EngineScanner.CalibrationStepNew(); }, error)) {
                fail(error);
                return;
            }
            m_bCalibrated = true;
            ++sent;
            DWORD progress = 100 * sent / steps;
            if (progress >= 100) {
                progress = 99;
                m_bCalibrationDone = true;
            }
            m_byCalibrationProgress = static_cast<BYTE>(progress);
        }
        if (WaitForSingleObject(m_hCalibrationStopEvent, kStepWait) == WAIT_OBJECT_0) return;
        if (m_bCalibrationDone) {
            m_byCalibrationProgress = 100;
            m_dwMaintenanceState = kMaintenanceComplete;
            return;
        }
    }
}

void CPYREngineLLD::EndCalibrationThread(bool bStop)
{
    if (m_hCalibrationThread == nullptr) return;
    if (bStop) SetEvent(m_hCalibrationStopEvent);
    const DWORD wait = kEndWaitUnits * m_dwCalibrationWaitUnit;
    if (WaitWithMessagePump(m_hCalibrationThread, wait) != WAIT_OBJECT_0) {
        // There is no forced end, and the thread uses this object: it is
        // asked to stop and waited for.
        LOG_ERROR_MSG(u"CalibrationThread is not responding for %dmS", static_cast<int>(wait));
        SetEvent(m_hCalibrationStopEvent);
        WaitForSingleObject(m_hCalibrationThread, INFINITE);
    }
    CloseHandle(m_hCalibrationThread);
    m_hCalibrationThread = nullptr;
}
