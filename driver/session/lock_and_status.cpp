// Locking and unlocking the scanner for a transaction, its reported state,
// and the firmware reset of a locked session.
#include "driver/api/lld_boundary_codes.h"
#include "driver/api/lld_result_codes.h"
#include "driver/api/lld_status_values.h"
#include "driver/common/byte_order.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/pyr_engine_lld.h"
#include "driver/session/reported_status.h"

namespace {

constexpr DWORD kNoPaper = 7;

}  // namespace

// Translates the error of a failed ready test into a state to report. Error 7 still counts as
// locked, while errors not named here, 0 included, come out as open.
DWORD ReportedStatusOf(DWORD dwLastError)
{
    if (dwLastError == kNoPaper) return PYRLLD_STATUS_LOCKED;
    if (dwLastError == LLD_ERR_LAMP_WARMING_UP) return PYRLLD_STATUS_WARMING_UP;
    return PYRLLD_STATUS_OPEN;
}

// Drops what the last transaction left behind; LockScanner calls it once both reservations have
// succeeded.
void CPYREngineLLD::ResetReadState()
{
    m_dwBoundary = PYRLLD_BOUNDARY_IDLE;
    m_dwPreviousResolution = 0;
    m_byPreviousComposition = 0xFF;
    m_byPreviousCapability = 0xFF;
}

// Locks do not nest: a second call while locked returns OK without reading the buffer, and one
// UnlockScanner ends the lock. The buffer starts with a little-endian timeout, so E8 03 00 00
// gives 1000. It applies to each of the two waits separately, so a call can take about twice that
// long.
DWORD CPYREngineLLD::LockScanner(const void* pvBufIn, size_t stSizeIn)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"LockScanner");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (m_ulStatus == PYRLLD_STATUS_LOCKED) {
        result = LLD_ERR_OK;
    } else if (m_ulStatus != PYRLLD_STATUS_OPEN) {
        LOG_ERROR_MSG(u"LockScanner failed because m_ulStatus=%d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else if (pvBufIn == nullptr || stSizeIn < 4) {
        result = LLD_ERR_INVALID_PARAMETER;
    } else {
        const DWORD timeout = LoadLE32(static_cast<const BYTE*>(pvBufIn));
        result = ReserveDeviceSemaphore(timeout);
        // When the event can be neither created nor opened, the lock goes ahead on the semaphore
        // alone.
        if (result == LLD_ERR_OK && LoadOldLLDSyncObject()) {
            // Gives back a hold this object may still have; otherwise LockOldLLDSyncObject would
            // return true at once without waiting.
            UnlockOldLLDSyncObject();
            if (!LockOldLLDSyncObject(timeout)) {
                LOG_ERROR_MSG(u"LockScanner failed because reserving LockOldLLDSyncObject() failed");
                // Undoes the first reservation, so a failed lock does not keep other processes
                // out.
                ReleaseDeviceSemaphore();
                result = LLD_ERR_IN_USE;
            }
        }
        if (result == LLD_ERR_OK) {
            ResetReadState();
            m_ulStatus = PYRLLD_STATUS_LOCKED;
        }
    }
    FUNC_TRACE_END();
    return result;
}

// Returns OK in every case; failures of the commands it sends are not passed on. The test below
// relies on the states without a lock having lower values than PYRLLD_STATUS_LOCKED.
DWORD CPYREngineLLD::UnlockScanner()
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"UnlockScanner");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (m_ulStatus < PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"UnlockScanner failed because is not locked");
    } else {
        if (m_dwDoubleFeedRestartCode != 0 && m_ulStatus == PYRLLD_STATUS_LOCKED) {
            // A batch stopped by a double feed leaves the feeder reserved.
            m_EngineScanner.m_dwTimeout = m_dwLongTimeout;
            m_dwDoubleFeedRestartCode = 0;
            ReserveUnitOfGeneration(m_EngineScanner, 2);
            ReleaseUnitOfGeneration(m_EngineScanner, 2);
        }
        // Does nothing unless a scan is running. It must come before the semaphore and event are
        // given back, so the scan units are released while the scanner is still reserved.
        CancelOperation();
        ReleaseDeviceSemaphore();
        UnlockOldLLDSyncObject();
        m_ulStatus = PYRLLD_STATUS_OPEN;
    }
    FUNC_TRACE_END();
    return result;
}

// Asks the device only when locked, so no test command is sent during a scan. m_ulStatus itself
// does not change: a session reported as open here may still be locked and need UnlockScanner.
DWORD CPYREngineLLD::GetStatus()
{
    DWORD reported = m_ulStatus;
    FUNC_TRACE(u"GetStatus");
    FUNC_TRACE_INPUT(SetReturnDWORD, &reported);
    if (m_ulStatus == PYRLLD_STATUS_LOCKED) {
        m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
        if (!TestUnitReadyOfGeneration(m_EngineScanner)) {
            reported = ReportedStatusOf(m_EngineScanner.m_dwLastError);
        }
    }
    FUNC_TRACE_END();
    return reported;
}

DWORD CPYREngineLLD::ResetHardware()
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"ResetHardware");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (m_ulStatus != PYRLLD_STATUS_LOCKED) {
        LOG_ERROR_MSG(u"ResetHardware failed because m_ulStatus is %d", static_cast<int>(m_ulStatus));
        result = LLD_ERR_WRONG_SEQUENCE;
    } else {
        m_EngineScanner.m_dwTimeout = m_dwNormalTimeout;
        if (!ResetFirmwareOfGeneration(m_EngineScanner)) {
            // A failure that left no error code is still reported as one.
            result = m_EngineScanner.m_dwLastError != 0 ? m_EngineScanner.m_dwLastError : LLD_ERR_INTERNAL;
            LOG_ERROR_MSG(u"ResetHardware failed because m_EngineScanner.ResetUnit() failed with %d",
                          static_cast<int>(result));
        }
    }
    FUNC_TRACE_END();
    return result;
}
