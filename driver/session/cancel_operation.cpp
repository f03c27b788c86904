// Cancelling a running scan: back to the locked state, the scan units given
// back (or, after a double-feed stop, the feed-detection selection reset).
#include "driver/api/lld_boundary_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/pyr_engine_lld.h"

namespace {

// CancelOperation does not count a unit 1 release that fails with this code as a failure.
constexpr DWORD kUnitNotReserved = 31;

}  // namespace

// Works only from the scanning state; in other states it sends nothing and returns OK. State and
// boundary change before the commands go out, so the session ends up locked even when a command
// fails.
DWORD CPYREngineLLD::CancelOperation()
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"CancelOperation");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (m_ulStatus != PYRLLD_STATUS_SCANNING) {
        LOG_INFO_MSG(u"Cancel operation no work to do, m_ulStatus is %d", static_cast<int>(m_ulStatus));
    } else {
        m_ulStatus = PYRLLD_STATUS_LOCKED;
        m_dwBoundary = PYRLLD_BOUNDARY_IDLE;
        // No unit is released on this path. The restart code stays set, and a later UnlockScanner
        // from the locked state uses it to reserve and release unit 2.
        if (m_dwDoubleFeedRestartCode != 0) {
            if (m_pSettings->HasDFD3Button() && m_bDFDResetPending) {
                // Cleared before the send, so a failed reset does not stay pending.
                m_bDFDResetPending = false;
                if (!m_EngineScanner.m_bNewCommandSet || !SendResetDFDSelectionOfGeneration(m_EngineScanner)) {
                    result = m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_INTERNAL;
                    LOG_ERROR_MSG(u"CancelOperation failed because SendResetDFDSelection() failed with %d",
                                  static_cast<int>(result));
                }
            }
        } else {
            m_EngineScanner.m_dwTimeout = m_dwLongTimeout;
            if (!ReleaseScanUnitsOfGeneration(m_EngineScanner, 1) && m_EngineScanner.m_dwLastError != 0 &&
                m_EngineScanner.m_dwLastError != kUnitNotReserved) {
                result = m_EngineScanner.m_dwLastError;
                LOG_ERROR_MSG(u"CancelOperation failed because m_EngineScanner.ReleaseUnit(1) failed with %d",
                              static_cast<int>(result));
            }
            // A real failure on unit 1 skips this step and leaves m_bUnit2Reserved set, so
            // CloseScanner still releases unit 2.
            if (result == LLD_ERR_OK && m_EngineScanner.m_bNewCommandSet && m_bUnit2Reserved) {
                // Cleared first: even if this release fails, CloseScanner does not send another.
                m_bUnit2Reserved = false;
                if (!ReleaseUnitOfGeneration(m_EngineScanner, 2)) {
                    result = m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_INTERNAL;
                    LOG_ERROR_MSG(u"CancelOperation failed because m_EngineScanner.ReleaseUnit(2) failed with %d",
                                  static_cast<int>(result));
                } else {
                    StopImprinterAfterRelease();
                }
            }
        }
    }
    FUNC_TRACE_END();
    return result;
}
