// The access event shared with the older driver generation: taken from a
// lock to its unlock and during an own-mode open, set to give it back.
#include "driver/pyr_engine_lld.h"
#include "driver/session/device_object_names.h"
#include "driver/session/named_session_objects.h"
#include "platform/sync/sync.h"
#include "support/utilities/message_pump.h"

bool CPYREngineLLD::LoadOldLLDSyncObject()
{
    if (m_hOldDriverEvent == nullptr) {
        m_hOldDriverEvent =
            CreateOrOpenSessionEvent(OldDriverEventName(m_strOldDriverEventPrefix, m_strDevicePath), true);
    }
    return m_hOldDriverEvent != nullptr;
}

void CPYREngineLLD::UnLoadOldLLDSyncObject()
{
    // A hold still owed goes back first, so that closing never keeps the
    // event taken for the older driver.
    UnlockOldLLDSyncObject();
    if (m_hOldDriverEvent != nullptr) CloseHandle(m_hOldDriverEvent);
    m_hOldDriverEvent = nullptr;
}

bool CPYREngineLLD::LockOldLLDSyncObject(DWORD dwTimeout)
{
    if (m_hOldDriverEvent == nullptr) return false;
    if (m_bOldDriverEventHeld) return true;
    if (WaitWithMessagePump(m_hOldDriverEvent, dwTimeout) != WAIT_OBJECT_0) return false;
    m_bOldDriverEventHeld = true;
    return true;
}

bool CPYREngineLLD::UnlockOldLLDSyncObject()
{
    // Only the object that took the event gives it back: another object of
    // this process (a shared-mode open among them) never sets it while its
    // holder still works.
    if (!m_bOldDriverEventHeld) return false;
    m_bOldDriverEventHeld = false;
    if (m_hOldDriverEvent != nullptr) SetEvent(m_hOldDriverEvent);
    return true;
}
