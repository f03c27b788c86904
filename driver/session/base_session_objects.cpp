// The driver object's device semaphore and wake-up event.
#include "driver/api/lld_result_codes.h"
#include "driver/pyr_base_lld.h"
#include "driver/session/device_object_names.h"
#include "driver/session/named_session_objects.h"
#include "platform/sync/sync.h"
#include "support/utilities/message_pump.h"

// Keeps a handle that is already open, so a different prefix has no effect until
// CloseDeviceSemaphore has run.
DWORD CPYRBaseLLD::CreateDeviceSemaphore(const std::u16string& prefix)
{
    if (m_hDeviceSemaphore != nullptr) return LLD_ERR_OK;
    const std::u16string name = DeviceSemaphoreName(prefix, m_strDevicePath);
    m_hDeviceSemaphore = OpenOrCreateDeviceSemaphore(name);
    if (m_hDeviceSemaphore == nullptr) {
        LOG_ERROR_MSG(u"OpenScanner failed to create named semaphore - %s", name.c_str());
        return LLD_ERR_NO_MEMORY;
    }
    return LLD_ERR_OK;
}

// Reservations do not nest: while the flag is set, further calls succeed without taking another
// count, and a single release gives the scanner back. The semaphore is created on demand with the
// model's prefix.
DWORD CPYRBaseLLD::ReserveDeviceSemaphore(DWORD dwTimeout)
{
    if (m_bDeviceSemaphoreHeld) return LLD_ERR_OK;
    if (m_hDeviceSemaphore == nullptr) {
        const DWORD created = CreateDeviceSemaphore(m_strSemaphorePrefix);
        if (created != LLD_ERR_OK) return created;
    }
    const DWORD wait = WaitWithMessagePump(m_hDeviceSemaphore, dwTimeout);
    if (wait == WAIT_OBJECT_0) {
        m_bDeviceSemaphoreHeld = true;
        return LLD_ERR_OK;
    }
    // Read before the close, whose own system calls may overwrite the last error.
    const DWORD error = ::GetLastError();
    // Any failed wait also drops the handle, so the next attempt opens the semaphore anew.
    CloseDeviceSemaphore();
    if (wait == WAIT_TIMEOUT) {
        LOG_ERROR_MSG(u"OpenScanner failed to reserve the semaphore because is in use");
        return LLD_ERR_IN_USE;
    }
    LOG_ERROR_MSG(u"OpenScanner failed to reserve semaphore. GetLastError()=0x%X", error);
    return LLD_ERR_NO_MEMORY;
}

void CPYRBaseLLD::ReleaseDeviceSemaphore()
{
    // Releasing without holding would add a count nobody took and could let two users in at once.
    if (!m_bDeviceSemaphoreHeld) return;
    m_bDeviceSemaphoreHeld = false;
    if (m_hDeviceSemaphore != nullptr) ReleaseSemaphore(m_hDeviceSemaphore, 1, nullptr);
}

void CPYRBaseLLD::CloseDeviceSemaphore()
{
    // A reservation goes back before the handle does: a closed handle must
    // not leave the scanner held for everyone else.
    ReleaseDeviceSemaphore();
    if (m_hDeviceSemaphore != nullptr) CloseHandle(m_hDeviceSemaphore);
    m_hDeviceSemaphore = nullptr;
}

// The first event opened stays: a later call with another name returns LLD_ERR_OK and leaves the
// old one in place.
DWORD CPYRBaseLLD::OpenNamedEvent(const std::u16string& name)
{
    if (m_hWakeupEvent != nullptr) return LLD_ERR_OK;
    const std::u16string full = WakeupEventName(name, m_strFriendlyName);
    m_hWakeupEvent = OpenOrCreateSessionEvent(full);
    if (m_hWakeupEvent == nullptr) {
        LOG_ERROR_MSG(u"OpenNamedEvent failed to create named event - %s", full.c_str());
        return LLD_ERR_NO_MEMORY;
    }
    return LLD_ERR_OK;
}

// Needs an earlier successful OpenNamedEvent; without an event it reports LLD_ERR_NO_MEMORY and
// signals nothing.
DWORD CPYRBaseLLD::SignalWakeupTransaction()
{
    if (m_hWakeupEvent == nullptr) return LLD_ERR_NO_MEMORY;
    SetEvent(m_hWakeupEvent);
    return LLD_ERR_OK;
}
