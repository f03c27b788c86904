// The internal scanner object's thread: polls the scanner's buttons through
// the driver every 500 ms and sets the launcher's named events for a press.
#include "driver/api/lld_control_codes.h"
#include "hal/service/buttons_document.h"
#include "hal/service/pyr_hal_scanner.h"
#include "platform/com/apartments.h"
#include "platform/sync/sync.h"

namespace {

// Between passes the thread waits on the stop event for this long, so a stop request ends the wait
// at once.
constexpr DWORD kPollMs = 500;
constexpr DWORD kAfterSignalMs = 2000;
constexpr DWORD kNoDeviceSleepMs = 100;
constexpr DWORD kPollLockTimeoutMs = 500;

// Sets a named event the launcher created; false when it does not exist.
bool SetLauncherEvent(const std::u16string& name)
{
    // Opening never creates the event, so without a launcher holding it the press reaches nobody
    // and the caller gets false. EVENT_MODIFY_STATE is the only right SetEvent needs.
    HANDLE event = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (event == nullptr) return false;
    SetEvent(event);
    CloseHandle(event);
    return true;
}

}  // namespace

void CPYRHALScanner::SetFriendlyNameSource(std::function<std::u16string()> source)
{
    platform::MutexLock guard(m_friendlyNameLock);
    m_friendlyNameSource = std::move(source);
}

std::u16string CPYRHALScanner::FriendlyName()
{
    // The source runs while the lock is held, so replacing it waits for a call in progress.
    // Without a source the name is empty and the event names carry two adjacent exclamation marks.
    platform::MutexLock guard(m_friendlyNameLock);
    return m_friendlyNameSource ? m_friendlyNameSource() : std::u16string();
}

DWORD CPYRHALScanner::ScannerThread()
{
    GiveUpThreadStart();
    const HRESULT com = CoInitialize(nullptr);
    // Read once, before the loop: a changed setting has no effect until the thread runs again.
    const DWORD disableButtons = ReadDisableButtons(u"J82");
    if (IHALScannerParent* parent = GetParent()) parent->CheckClients();
    SetThreadReady();
    SetEvent(StartedEvent());

    bool drop = false;
    DWORD repeat = 0;
    DWORD waitMs = kPollMs;
    if (WaitForSingleObject(StopEvent(), kPollMs) == WAIT_TIMEOUT) {
        do {
            waitMs = kPollMs;
            void* handle = DeviceHandle();
            if (handle == nullptr) {
                // This sleep does not watch the stop event and comes on top of the 500 ms wait
                // below, so a pass without a device takes about 600 ms.
                Sleep(kNoDeviceSleepMs);
                repeat = 0;
            } else if (!IsPollingEnabled()) {
                // Stays set until the next poll made under the lock, whose press is then discarded
                // instead of signalled.
                drop = true;
            } else if (IsScannerOpened()) {
                // Two little-endian DWORDs: the lock timeout, then the repeat flag. 500 is 0x1F4,
                // so the first four bytes are F4 01 00 00. The flag is 0 until a lock has
                // succeeded and again after the device was gone.
                BYTE lockInput[8];
                for (int i = 0; i < 4; ++i) {
                    lockInput[i] = static_cast<BYTE>(kPollLockTimeoutMs >> (8 * i));
                    lockInput[4 + i] = static_cast<BYTE>(repeat >> (8 * i));
                }
                BSTR error = nullptr;
                const bool locked = CallLLD(handle, PYRLLD_CC_LOCK_SCANNER, nullptr, nullptr, lockInput,
                                            sizeof lockInput, nullptr, nullptr, &error);
                SysFreeString(error);
                error = nullptr;
                if (!locked) {
                    // A lock held by a client that has ended is freed by the check.
                    if (IHALScannerParent* parent = GetParent()) parent->CheckClients();
                } else {
                    ButtonPress press;
                    BSTR buttons = nullptr;
                    if (CallLLD(handle, PYRLLD_CC_POLL_BUTTONS, u"", &buttons, nullptr, 0, nullptr, nullptr, &error)) {
                        // The result is not needed: press starts with no button set, and a button
                        // read without its Event element still counts as a short press of function
                        // 1.
                        ParseButtonsXml(buttons, press.button1, press.button2, press.longPress, press.function);
                    }
                    SysFreeString(buttons);
                    SysFreeString(error);
                    error = nullptr;
                    // Runs whether or not the poll succeeded, since the lock is held on this whole
                    // branch, and before the launcher's events are set.
                    CallLLD(handle, PYRLLD_CC_UNLOCK_SCANNER, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error);
                    SysFreeString(error);
                    ApplyDisableButtons(disableButtons, press);
                    if (!drop && (press.button1 || press.button2)) {
                        const std::u16string friendly = FriendlyName();
                        if (press.longPress) SetLauncherEvent(LauncherConfigureEventName(friendly));
                        // A long press sets the configure event and this one too. Only this one,
                        // when it exists, lengthens the next wait to 2000 ms.
                        if (SetLauncherEvent(LauncherFunctionEventName(friendly, press.button2, press.function))) {
                            waitMs = kAfterSignalMs;
                        }
                    }
                    repeat = 1;
                    drop = false;
                }
            }
        } while (WaitForSingleObject(StopEvent(), waitMs) == WAIT_TIMEOUT);
    }
    SetEvent(StartedEvent());
    // S_FALSE also counts as success and must be balanced; a failed CoInitialize must not be.
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}
