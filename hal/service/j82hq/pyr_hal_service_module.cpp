/*
 * Holds the logic of one scanner instance behind the service module. The instance is chosen from
 * the program's path first, which also creates the stop event that RunMessageLoop waits on.
 * Scanner objects are kept in a client list and, separately, as registered users of the device,
 * each under its own lock; the loop drops clients whose process has ended. An internal scanner
 * object polls the buttons while no scanner is registered for the active console session. Where
 * both locks are needed, the client lock is taken before the registered lock.
 */
#include "hal/service/j82hq/pyr_hal_service_module.h"

#include <algorithm>

#include "hal/api/instance_selection.h"
#include "hal/service/pyr_hal_scanner.h"
#include "platform/sync/process_identity.h"
#include "support/utilities/driver_path.h"
#include "support/utilities/module_info.h"

namespace {

// The loop looks for ended clients after this long without a message.
constexpr DWORD kIdleCheckMs = 2000;
constexpr DWORD kNoButtonPollValue = 0x5A13;
// Room for 260 UTF-16 units, terminator included.
constexpr DWORD kDeviceValueBytes = 520;

}  // namespace

template <class TScanner>
CPYRHALServiceModuleT<TScanner>::CPYRHALServiceModuleT()
{
    CurrentHalServiceLogic<TScanner>() = this;
}

template <class TScanner>
CPYRHALServiceModuleT<TScanner>::~CPYRHALServiceModuleT()
{
    DestroyInternalObject();
    if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
    // Cleared only if it still points here, so a later object that took the place is not unset.
    if (CurrentHalServiceLogic<TScanner>() == this) CurrentHalServiceLogic<TScanner>() = nullptr;
}

template <class TScanner>
int CPYRHALServiceModuleT<TScanner>::InitInstanceFromModuleName()
{
    SetModuleInstance(nullptr);
    PrependDriverFolderToPath(u"Lumexa2010");
    WCHAR path[260] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, 260);
    // A length equal to the buffer means that the path was cut, and a cut name could select the
    // wrong instance.
    if (length == 0 || length >= 260) return -1;
    return InitInstanceFromPath(std::u16string(path, length));
}

// Returns 0 when the name selects an instance and -1 otherwise. A device key number in the name is
// kept even in the failing case.
template <class TScanner>
int CPYRHALServiceModuleT<TScanner>::InitInstanceFromPath(const std::u16string& modulePath)
{
    const HalInstanceName name = ParseHalInstanceName(modulePath);
    m_strBaseName = name.baseName;
    if (!name.deviceKeyNumber.empty()) {
        m_strDeviceKeyNumber = name.deviceKeyNumber;
        m_strDeviceKeyPath = HalDeviceKeyPath(name.deviceKeyNumber);
        m_strModulePath = modulePath;
    }
    if (name.instance < 0) return -1;
    // The module path is the class's server: kept also without a device key.
    m_strModulePath = modulePath;
    const HalInstanceIdentifiers& row = HalInstanceRow(name.instance);
    m_nInstance = name.instance;
    m_clsidInstance = row.clsid;
    m_appIdInstance = row.appId;
    m_strClsid = row.clsidText;
    m_strAppId = row.appIdText;
    // Makes a single digit, so instance 3 becomes "3"; the scheme holds for 0 to 9.
    m_strInstanceNumber = std::u16string(1, static_cast<char16_t>(u'0' + name.instance));
    m_strModelName = u"J82";
    m_strDriverFileName = u"J82LD.dll";
    m_strTypeLibId = u"{B8406195-59CD-4811-BFB0-E8FB4CFCA37F}";
    m_strCategoryId = u"{011892E1-ADAA-4936-865A-2DBDE9AB0CFC}";

    // Without a device key these reads give empty strings and the selection still succeeds.
    m_strFirmwareUpdater = ReadDeviceKeyString(m_strDeviceKeyPath, u"FIRMWARE_UPDATER");
    SetFriendlyName(ReadDeviceKeyString(m_strDeviceKeyPath, u"FriendlyName"));
    m_strSymbolicName = ReadDeviceKeyString(m_strDeviceKeyPath, u"SymbolicName");
    m_strDeviceInstanceID = ReadDeviceKeyString(m_strDeviceKeyPath, u"DeviceInstanceID");

    m_dwMessageLoopThreadId = 0;
    // Auto-reset and unset at first: a stop that comes before the loop is remembered until one
    // wait consumes it. Selecting again keeps the event.
    if (m_hStopEvent == nullptr) m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return 0;
}

// Answers an empty string for a missing key or value, a wrong type, an odd size or a missing
// terminator, so callers cannot tell these cases apart.
template <class TScanner>
std::u16string CPYRHALServiceModuleT<TScanner>::ReadDeviceKeyString(const std::u16string& keyPath,
                                                                    const WCHAR* valueName)
{
    if (keyPath.empty()) return u"";
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return u"";
    }
    BYTE data[kDeviceValueBytes] = {};
    DWORD type = 0;
    DWORD size = sizeof data;
    const LSTATUS status = RegQueryValueExW(key, valueName, nullptr, &type, data, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size > sizeof data || size % 2 != 0) {
        return u"";
    }
    if (size == 0) return u"";
    std::u16string text(size / 2, u'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    if (text.back() != u'\0') return u"";
    // Drops the terminator and whatever follows the first one.
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return text;
}

// Returns a copy made under the lock, because the internal object's name source may ask while the
// loop stores a new name.
template <class TScanner>
std::u16string CPYRHALServiceModuleT<TScanner>::FriendlyName() const
{
    platform::MutexLock guard(m_friendlyNameLock);
    return m_strFriendlyName;
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::SetFriendlyName(const std::u16string& name)
{
    platform::MutexLock guard(m_friendlyNameLock);
    m_strFriendlyName = name;
}

// Serves the thread's messages until WM_QUIT or the stop event. Each pass does pending idle work,
// empties the queue, then waits for a message, the stop or the idle limit.
template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::RunMessageLoop()
{
    FUNC_TRACE(u"CPYRHALServiceModuleT::RunMessageLoop");
    (void)funcTrace_;
    // CheckClients and the control handler post to this id; zero tells them that there is no loop.
    m_dwMessageLoopThreadId = GetCurrentThreadId();
    for (;;) {
        // Tried again on each pass while the name is empty, so a name written to the device key
        // later is picked up.
        if (FriendlyName().empty()) SetFriendlyName(ReadDeviceKeyString(m_strDeviceKeyPath, u"FriendlyName"));
        if (m_bMoreIdleWork && m_pInternalScanner != nullptr) {
            m_bMoreIdleWork = m_pInternalScanner->ServiceIdle(FALSE) != 0;
        }
        // Everything queued is served before the wait: the wait wakes only
        // for what arrives after the last look.
        bool quit = false;
        MSG msg{};
        while (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit = true;
            } else if (msg.message == WM_HAL_CHECK_CLIENTS && msg.hwnd == nullptr) {
                // Cleared before the walk, so that a request made during it posts a new message.
                m_bCheckPosted = false;
                CheckClientsNow();
            } else if (msg.message == WM_HAL_SESSION_STATES && msg.hwnd == nullptr) {
                DeliverSessionStates();
            } else {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
        }
        if (quit) break;
        // Asked for while a call's wait took the request without running it.
        if (m_bStatesPosted) DeliverSessionStates();
        // The event is the only handle, so index 0 means stop. A result for new messages matches
        // neither test and leads back to the top.
        const DWORD woken = MsgWaitForMultipleObjects(1, &m_hStopEvent, FALSE, kIdleCheckMs, QS_ALLINPUT);
        if (woken == WAIT_OBJECT_0) break;
        if (woken == WAIT_TIMEOUT) CheckClientsNow();
    }
    // Withdrawn before the last delivery, so that nothing more is posted to a loop that has ended.
    m_dwMessageLoopThreadId = 0;
    // The stop's own code, and any that came with it.
    DeliverSessionStates();
    FUNC_TRACE_END();
}

template <class TScanner>
bool CPYRHALServiceModuleT<TScanner>::ButtonPollSuppressed()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\lumexa\\PYR", 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
        ERROR_SUCCESS) {
        return false;
    }
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegQueryValueExW(key, u"NoButtonPoll", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    // A missing key, another type or another number leaves polling on.
    return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value && value == kNoButtonPollValue;
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::CreateInternalObject()
{
    if (m_pInternalScanner != nullptr || ButtonPollSuppressed()) return;
    m_pInternalScanner = new TScanner(this, m_strSymbolicName, m_strDriverFileName, m_strFirmwareUpdater, true);
    // The name is fetched at the time of use, so later changes reach the object. The lambda holds
    // this, which must therefore outlive the scanner object.
    m_pInternalScanner->SetFriendlyNameSource([this] { return FriendlyName(); });
}

// Returns true when the object is gone or never existed. A second call finds the pointer null and
// does nothing, which lets the destructor call it after ServiceMain has.
template <class TScanner>
bool CPYRHALServiceModuleT<TScanner>::DestroyInternalObject()
{
    if (m_pInternalScanner != nullptr) m_pInternalScanner->SessionStateChanged(0);
    TScanner* internal = m_pInternalScanner;
    // Cleared before the thread is ended, so the idle step and UpdateButtonPolling no longer find
    // the object during the wait.
    m_pInternalScanner = nullptr;
    if (internal != nullptr && !internal->EndScannerThread()) {
        // Its thread is stuck and still uses it: the object, the scanner and
        // the driver stay until the process ends, which the stop goes on to.
        LOG_ERROR_MSG(u"The button poll thread did not end: the internal scanner object stays until the process ends");
        m_pLeftInternalScanner = internal;
        return false;
    }
    delete internal;
    return true;
}

// The list holds plain pointers and does not own them; a scanner must be taken out with
// RemoveClient before it is destroyed.
template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::AddClient(TScanner* scanner)
{
    platform::RecursiveMutexLock guard(m_clientLock);
    m_clients.push_back(scanner);
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::RemoveClient(TScanner* scanner)
{
    {
        // The inner block releases the client lock before UnregisterScanner takes the registered
        // lock and changes the polling.
        platform::RecursiveMutexLock guard(m_clientLock);
        m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), scanner), m_clients.end());
        m_clientProcesses.erase(scanner);
    }
    UnregisterScanner(scanner);
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::NoteClientProcess(IPYRHALScannerBase* scanner, DWORD processId,
                                                        std::uint64_t startTime)
{
    platform::RecursiveMutexLock guard(m_clientLock);
    // Zero stands for an unknown start time: the entry is forgotten, and the next check records
    // the process afresh.
    if (startTime == 0) {
        m_clientProcesses.erase(scanner);
        return;
    }
    m_clientProcesses[scanner] = ClientProcess{processId, startTime};
}

// Reads and writes m_clientProcesses, so the client lock must be held. A process that cannot be
// opened counts as ended.
template <class TScanner>
bool CPYRHALServiceModuleT<TScanner>::IsClientAlive(IPYRHALScannerBase* scanner)
{
    const DWORD processId = scanner->GetClientProcessId();
    // Without a process id there is nothing to check, and the client is kept.
    if (processId == 0) return true;
    // A recycled id: the process that holds it now is not the client.
    const std::optional<std::uint64_t> started = platform::sync::StartTimeOf(processId);
    auto known = m_clientProcesses.find(scanner);
    // The first look at a process records its start time. If id 4120 was recorded with time A and
    // is later found with time B, the client has ended and another process has its id.
    if (known == m_clientProcesses.end() || known->second.processId != processId) {
        if (started) m_clientProcesses[scanner] = ClientProcess{processId, *started};
    } else if (started && *started != known->second.startTime) {
        return false;
    }
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, processId);
    if (process == nullptr) return false;
    // A process handle becomes signalled at exit, so running into the zero timeout means that the
    // process still runs.
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::CheckClients()
{
    // Called from inside a scanner object or from another thread: the walk
    // may destroy scanner objects, so it runs on the loop's thread between
    // two calls, never while a call is inside one of them. Without a loop
    // the next lock, open or idle pass runs it.
    const DWORD loopThread = m_dwMessageLoopThreadId;
    // The exchange lets one request through until the loop has taken it; further ones are covered
    // by the message already posted.
    if (loopThread != 0 && !m_bCheckPosted.exchange(true)) {
        PostThreadMessageW(loopThread, WM_HAL_CHECK_CLIENTS, 0, 0);
    }
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::CheckClientsNow()
{
    // This walk answers a posted request too: a wait inside a call that
    // served the thread's messages took the request without running it.
    m_bCheckPosted = false;
    // Searches from the start each time, because the list may have changed while the lock was
    // released for the previous client.
    for (;;) {
        // The first ended client, unlisted under the lock; its release (an
        // unlock and close through the driver, whose waits serve the
        // apartment) runs without it, so the control handler never waits
        // for a release, nor for a client's lock wait let in inside one.
        IHALScannerParent* owner = nullptr;
        {
            platform::RecursiveMutexLock guard(m_clientLock);
            auto ended =
                std::find_if(m_clients.begin(), m_clients.end(),
                             [this](TScanner* scanner) J82_REQUIRES(m_clientLock) { return !IsClientAlive(scanner); });
            if (ended == m_clients.end()) return;
            TScanner* scanner = *ended;
            UnregisterProcess(scanner->GetClientProcessId());
            // Fetched while the scanner surely exists; the release below may destroy it.
            owner = scanner->GetParent();
            m_clientProcesses.erase(scanner);
            m_clients.erase(ended);
        }
        // Unlisted already: the owner's own unlisting finds nothing.
        if (owner != nullptr) owner->ReleaseScanner();
    }
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::UnregisterProcess(DWORD processId)
{
    platform::RecursiveMutexLock guard(m_registeredLock);
    // UnregisterScanner erases from the map being walked, which ends the iterator's validity, so
    // the walk breaks off and starts over until no entry of the process is left. It takes the same
    // lock again, which the recursive mutex permits.
    for (bool found = true; found;) {
        found = false;
        for (const auto& [scanner, registeredProcess] : m_registeredProcess) {
            if (registeredProcess != processId) continue;
            UnregisterScanner(scanner);
            found = true;
            break;
        }
    }
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::RegisterScanner(IPYRHALScannerBase* scanner, DWORD processId)
{
    CheckClients();
    platform::RecursiveMutexLock guard(m_registeredLock);
    // A second registration changes nothing: the process and session of the first one stay.
    if (std::find(m_registered.begin(), m_registered.end(), scanner) != m_registered.end()) return;
    m_registered.push_back(scanner);
    m_registeredProcess[scanner] = processId;
    // Notes the console session active at this moment, not the session of the calling process.
    m_registeredSession[scanner] = WTSGetActiveConsoleSessionId();
    // The new entry belongs to the active console session, so polling can go off without the
    // comparison in UpdateButtonPolling.
    if (m_pInternalScanner != nullptr) m_pInternalScanner->EnableButtonPolling(FALSE);
}

// A scanner that is not registered is no error; the lists stay as they are and the polling is
// still worked out anew.
template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::UnregisterScanner(IPYRHALScannerBase* scanner)
{
    {
        platform::RecursiveMutexLock guard(m_registeredLock);
        m_registered.erase(std::remove(m_registered.begin(), m_registered.end(), scanner), m_registered.end());
        m_registeredProcess.erase(scanner);
        m_registeredSession.erase(scanner);
    }
    UpdateButtonPolling();
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::UpdateButtonPolling()
{
    if (m_pInternalScanner == nullptr) return;
    platform::RecursiveMutexLock guard(m_registeredLock);
    const DWORD console = WTSGetActiveConsoleSessionId();
    // With entries for sessions 1 and 2 and console session 2, the device is taken and polling
    // goes off; with console session 3 nothing matches and it goes on. An empty map also turns it
    // on.
    const bool taken = std::any_of(m_registeredSession.begin(), m_registeredSession.end(),
                                   [console](const auto& entry) { return entry.second == console; });
    m_pInternalScanner->EnableButtonPolling(taken ? FALSE : TRUE);
}

// Gives a snapshot, so the caller can walk it without the lock, but the pointers in it are not
// kept alive.
template <class TScanner>
std::vector<TScanner*> CPYRHALServiceModuleT<TScanner>::Clients() const
{
    platform::RecursiveMutexLock guard(m_clientLock);
    return m_clients;
}

template <class TScanner>
std::vector<IPYRHALScannerBase*> CPYRHALServiceModuleT<TScanner>::Registered() const
{
    platform::RecursiveMutexLock guard(m_registeredLock);
    return m_registered;
}

// The member bodies are in this source file, so this line generates them for other sources to link
// against; a further scanner type would need a line of its own.
template class CPYRHALServiceModuleT<CPYRHALScanner>;
