// The HAL's session, power and device events. They come with the force bit
// and may run beside another call on the same object: what they touch on
// the device waits for the command lock, so a close or a reset never falls
// inside another thread's command transaction.
#include "driver/api/lld_result_codes.h"
#include "driver/common/byte_order.h"
#include "driver/device/engine_command_lock.h"
#include "driver/device/engine_generation_ops.h"
#include "driver/pyr_engine_lld.h"
#include "driver/scanner_lld.h"
#include "driver/session/process_session_state.h"

namespace {

constexpr DWORD kResumedWhileOpen = 0x4112;
constexpr DWORD kDeviceArrived = 0x8000;
constexpr DWORD kDeviceRemoved = 0x8004;
constexpr DWORD kResumeResetTimeout = 1000;

}  // namespace

DWORD CPYREngineLLD::SessionStateChanged(const void* pvBufIn, size_t stSizeIn)
{
    DWORD result = LLD_ERR_OK;
    FUNC_TRACE(u"SessionStateChanged");
    FUNC_TRACE_INPUT(SetReturnDWORD, &result);
    if (pvBufIn == nullptr || stSizeIn < 4) {
        result = LLD_ERR_INVALID_PARAMETER;
    } else {
        const DWORD code = LoadLE32(static_cast<const BYTE*>(pvBufIn));
        if (code == kResumedWhileOpen) {
            ClearButtonLatch();
        } else if (code == kDeviceArrived || code == kDeviceRemoved) {
            if (m_bReconnect) CloseDeviceHandleBetweenCommands(true);
            if (code == kDeviceRemoved) {
                SessionLockGuard guard(SessionLock());
                if (StopButtonThread(u"CloseScanner failed because button thread is not responding for %dmS")) {
                    result = LLD_ERR_INTERNAL;
                }
            }
        }
    }
    FUNC_TRACE_END();
    return result;
}

DWORD CScannerLLD::SessionStateChanged(const void* pvBufIn, size_t stSizeIn)
{
    if (pvBufIn != nullptr && stSizeIn >= 4 && LoadLE32(static_cast<const BYTE*>(pvBufIn)) == kResumedWhileOpen) {
        // The timeout is the command layer's: it changes only between
        // commands, and goes back to what the running call had set.
        EngineCommandGuard guard;
        const DWORD saved = m_EngineScanner.m_dwTimeout;
        m_EngineScanner.m_dwTimeout = kResumeResetTimeout;
        ResetFirmwareOfGeneration(m_EngineScanner);
        m_EngineScanner.m_dwTimeout = saved;
    }
    return CPYREngineLLD::SessionStateChanged(pvBufIn, stSizeIn);
}
