// The scanner object's reactions to the service's session, power and device
// events: the internal object starts its button poll when the device is
// there (start, arrival, resume) and stops it when it goes (stop, suspend,
// removal); a client object hands every code to its driver.
//
// Calls inside a driver wait. The internal object's reactions run on the
// service control handler's thread (and at the service's start and end on
// the service thread, outside the message loop): its start opens the
// scanner under the open lock and waits for the poll thread; a driver wait
// on the handler's thread serves only its messages, so no call runs inside
// it. A client object's code is queued by the handler and handed to the
// driver on the apartment's thread, under the object lock, at the start of
// the object's next call (inside that call's frame) or in the idle loop
// (inside a frame of its own), so its driver waits let in what that call's
// would: the driver never sees the code beside a call of the same object.
#include "driver/api/lld_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/service/pyr_hal_scanner_base.h"
#include "support/logging/func_trace.h"

namespace {

constexpr DWORD kResumedState = 0x4112;

bool StartsPolling(DWORD code) { return code == 0x4006 || code == 0x4012 || code == 0x8000; }
bool StopsPolling(DWORD code) { return code == 0 || code == 0x4004 || code == 0x8004; }

}  // namespace

DWORD CPYRHALScannerBase::SessionStateChanged(DWORD dwEventType)
{
    FUNC_TRACE(u"CPYRHALScannerBase::SessionStateChanged");
    if (funcTrace_ != nullptr) funcTrace_->Trace(u"dwEventType = 0x%X", dwEventType);
    if (m_bInternal) {
        if (StartsPolling(dwEventType) && !IsScannerThreadRunning()) StartScannerThread();
        if (StopsPolling(dwEventType) && IsScannerThreadRunning()) StopScannerThread();
        if ((dwEventType == 0x4006 || dwEventType == 0x4012) && m_pvDevHandle.load() != nullptr) {
            BSTR error = nullptr;
            const DWORD state = kResumedState;
            CallLLD(m_pvDevHandle, PYRLLD_CC_SESSION_STATE_CHANGED, nullptr, nullptr, &state, sizeof state, nullptr,
                    nullptr, &error);
            SysFreeString(error);
        }
        FUNC_TRACE_END();
        return 0;
    }
    DWORD answer = 0;
    if (HasDriver()) {
        platform::RecursiveMutexLock guard(m_objectLock);
        if (m_pvDevHandle.load() != nullptr) {
            BSTR error = nullptr;
            const DWORD state = dwEventType;
            if (!CallLLD(m_pvDevHandle, PYRLLD_CC_SESSION_STATE_CHANGED, nullptr, nullptr, &state, sizeof state,
                         nullptr, nullptr, &error)) {
                answer = static_cast<DWORD>(kHalDriverFailed);
                LOG_ERROR_MSG(u"ccSessionStateChanged Failed: \"%s\"", error != nullptr ? error : u"NULL");
            }
            SysFreeString(error);
        }
    }
    FUNC_TRACE_END();
    return answer;
}

void CPYRHALScannerBase::QueueSessionState(DWORD dwEventType)
{
    platform::MutexLock guard(m_pendingStatesLock);
    m_pendingStates.push_back(dwEventType);
}

bool CPYRHALScannerBase::HasPendingSessionStates() const
{
    platform::MutexLock guard(m_pendingStatesLock);
    return !m_pendingStates.empty();
}

void CPYRHALScannerBase::DeliverSessionStates()
{
    for (;;) {
        DWORD code = 0;
        {
            platform::MutexLock guard(m_pendingStatesLock);
            if (m_pendingStates.empty()) return;
            code = m_pendingStates.front();
            m_pendingStates.pop_front();
        }
        SessionStateChanged(code);
    }
}
