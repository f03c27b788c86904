// GetCalibrationStatus: the maintenance state as a DWORD and a
// PYRMaintenanceStatus document; a finished calibration thread is ended
// here and the session goes back to locked.
#include <cstring>

#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/scanner_error_text.h"
#include "driver/maintenance/maintenance_status_document.h"
#include "driver/pyr_engine_lld.h"

namespace {

// True for the states 5, 6 and 7, after which a calibration does not go on. The running states 2
// to 4 answer false, and so do 0 and 1, where there is no outcome to collect.
bool CalibrationFinished(DWORD state)
{
    return state == kMaintenanceComplete || state == kMaintenanceCompleteWithError || state == kMaintenanceCanceled;
}

// Writes the value low byte first, one byte at a time, so the caller's buffer needs no alignment:
// state 5 becomes 05 00 00 00. The buffer must hold four bytes, which callers check first.
void StoreDword(void* out, DWORD value)
{
    auto* b = static_cast<BYTE*>(out);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<BYTE>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// Meant to be polled. While CALIBRATING it reports what the thread left in the members; the first
// call that finds an end state ends the thread, goes to LOCKED and still reports that outcome. The
// next call takes the locked branch, asks IsCalibrated and on success reports state 1 instead.
DWORD CPYREngineLLD::GetCalibrationStatus(const void*, void* pvBufOut, size_t stSizeOut, BSTR* pstrXMLOut)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"GetCalibrationStatus");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (pvBufOut == nullptr) {
        LOG_ERROR_MSG(u"IsCalibrated failed because pULOut is NULL ");
        result = LLD_ERR_INVALID_PARAMETER;
    } else {
        // Only as many bytes as the caller has.
        if (stSizeOut >= 4) StoreDword(pvBufOut, 0);
        if (m_ulStatus != PYRLLD_STATUS_LOCKED && m_ulStatus != PYRLLD_STATUS_CALIBRATING) {
            LOG_ERROR_MSG(u"GetCalibrationStatus failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
            result = LLD_ERR_WRONG_SEQUENCE;
        } else if (stSizeOut < 4) {
            LOG_ERROR_MSG(u"GetCalibrationStatus failed because stOutBuffSize = %d", static_cast<int>(stSizeOut));
            result = LLD_ERR_INVALID_PARAMETER;
        } else if (pstrXMLOut == nullptr) {
            LOG_ERROR_MSG(u"GetCalibrationStatus failed because pstrOut is NULL ");
            result = LLD_ERR_INVALID_PARAMETER;
        } else if (m_ulStatus == PYRLLD_STATUS_CALIBRATING) {
            if (CalibrationFinished(m_dwMaintenanceState)) {
                // No stop event is needed, as the thread sets its end state just before it
                // returns. The call waits for that return and closes the handle, without which
                // StartCalibration would refuse a new run.
                EndCalibrationThread(false);
                m_ulStatus = PYRLLD_STATUS_LOCKED;
            }
        } else {
            if (m_hCalibrationThread != nullptr && CalibrationFinished(m_dwMaintenanceState)) {
                EndCalibrationThread(false);
            }
            if (!IsCalibrated()) {
                // Never a success without a document: with no error left
                // by the command layer the answer is the wrong sequence.
                result = m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_WRONG_SEQUENCE;
                LOG_ERROR_MSG(u"GetCalibrationStatus failed because g_EngineOEMScanner.IsCalibrated failed with %d",
                              static_cast<int>(result));
            } else {
                // Overwrites the outcome of an earlier run, so an error code from state 6 is gone
                // after this.
                m_byCalibrationProgress = 0;
                m_dwCalibrationError = 0;
                m_dwMaintenanceState = kMaintenanceCalibrated;
            }
        }
        if (result == LLD_ERR_OK) {
            // One copy serves both the document and the caller's DWORD, so the two agree even if
            // the thread moves the state on meanwhile.
            const DWORD state = m_dwMaintenanceState;
            const DWORD error = m_dwCalibrationError;
            const std::u16string doc = BuildMaintenanceStatusDocument(
                state, error, state == kMaintenanceCompleteWithError ? GetErrorText(error) : std::u16string(),
                m_byCalibrationProgress);
            *pstrXMLOut = SysAllocStringLen(doc.data(), static_cast<UINT>(doc.size()));
            StoreDword(pvBufOut, state);
        }
    }
    FUNC_TRACE_END();
    return result;
}
