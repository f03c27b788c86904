#pragma once

// The service's own logic, embedded in the process module: the instance
// that the executable's name selects and its device-key values, the
// message loop, the internal scanner object, and the tracking of the
// clients' scanner objects (the owner side of IHALScannerParent).
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hal/service/hal_scanner_parent.h"
#include "hal/service/pyr_hal_scanner_base_interface.h"
#include "platform/base/mutex.h"
#include "platform/com/guid.h"
#include "platform/devices/device_notifications.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "support/logging/func_trace.h"
#include "support/logging/log_client.h"

// Messages of the loop's own queue: run CheckClients on the loop thread;
// hand the session codes queued on the client objects to their drivers.
constexpr UINT WM_HAL_CHECK_CLIENTS = 0x8000 + 0x201;
constexpr UINT WM_HAL_SESSION_STATES = 0x8000 + 0x202;

// Calls inside a driver wait. The module runs on three threads: the
// service thread (the message loop and the apartment: every client call,
// the client check, creation and release of objects, the session codes
// handed to the client objects' drivers), the service control handler's
// thread (session, power and device events: NotifyAllLLDs, the internal
// object's button poll start and stop, the serial number) and the button
// poll's thread (which only posts the client check). The handler's thread
// never waits for what the apartment holds inside a served wait (a client
// object's lock, the driver's command lock), and the apartment never waits
// for the handler: the handler takes the client list only to queue codes,
// and the registered lock only around the lists. A driver call
// on the service thread that waits serves the apartment, so the client
// check, a creation or a release can run inside a scanner object's call,
// and with them AddClient, RemoveClient, NoteClientProcess, CheckClientsNow
// and the registrations: each takes the client-list or registered lock
// again on that thread and finds the lists whole (every change is made
// under the lock and no walk keeps an iterator across a release). Inside a
// wait nothing destroys the object whose call waits (CallInProgress), and
// the internal object is made and ended only outside the message loop.
template <class TScanner>
class CPYRHALServiceModuleT : public IHALScannerParent {
public:
    CPYRHALServiceModuleT();
    virtual ~CPYRHALServiceModuleT();
    CPYRHALServiceModuleT(const CPYRHALServiceModuleT&) = delete;
    CPYRHALServiceModuleT& operator=(const CPYRHALServiceModuleT&) = delete;

    // The owner operations.
    void ReleaseScanner() override {}
    void CheckClients() override;
    void RegisterScanner(IPYRHALScannerBase* scanner, DWORD processId) override;
    void UnregisterScanner(IPYRHALScannerBase* scanner) override;
    // The walk itself, on the calling thread (the loop's, between calls).
    void CheckClientsNow();

    J82_LOG_CLIENT_METHODS(u"HAL Service Module")

public:
    virtual void UpdateButtonPolling();

    // Service events (service_events.cpp). The code to every scanner
    // object: the internal one first, then the clients in list order. The
    // internal object acts on it on the calling thread; each client object
    // keeps it until the loop's thread hands it to its driver.
    virtual void NotifyAllLLDs(DWORD code);
    // On the loop's thread: every client object's queued codes to its
    // driver, in list order (each object's own call also hands over its
    // codes first).
    void DeliverSessionStates();
    // A device event for the internal object (stale installations).
    virtual void DeviceEvent(DWORD eventType, const std::u16string& deviceName, const GUID& guid);
    // Whether a present still-image device has the instance's SymbolicName.
    bool IsOnLine();
    // A device event (control 11) with its broadcast record (may be null).
    void OnDeviceControl(DWORD eventType, const void* eventData);
    // A power event (control 13).
    void OnPowerEvent(DWORD eventType);
    // A session change (control 14): the event's name to log, null for
    // types without one.
    const char16_t* OnSessionChange(DWORD eventType);
    // Whether the name is the instance's own device.
    bool IsOwnDevice(const std::u16string& deviceName) const;
    // The device-online event: created clear (none for a SymbolicName
    // without its marks), set and reset, closed.
    void CreateDeviceOnlineEvent();
    void SetDeviceOnline(bool online);
    void CloseDeviceOnlineEvent();
    bool DeviceOnlineEventSet() const;
    // The own device's USB serial number into the device key (arrival).
    void UpdateSerialNumber();
    // At the service's start: the internal object opens and polls when the
    // device is present; at its end it stops and goes.
    void StartInternalObject(bool devicePresent);

    // 0 when the module's name selected an instance, else -1.
    int InitInstanceFromModuleName();
    // As InitInstanceFromModuleName for a given module path.
    int InitInstanceFromPath(const std::u16string& modulePath);

    // The loop of the service's thread (or the local server's main thread).
    void RunMessageLoop();

    // The internal scanner object of service mode; null when suppressed by
    // NoButtonPoll.
    void CreateInternalObject();
    // False when the object's thread did not end: the object is left, not
    // destroyed.
    bool DestroyInternalObject();
    static bool ButtonPollSuppressed();

    // Client scanner objects: listed at construction, unlisted at release.
    void AddClient(TScanner* scanner);
    void RemoveClient(TScanner* scanner);
    // The client process the scanner object names now, with its start, so
    // that a later process under the same id counts as another one (0:
    // not known, taken at the next check).
    void NoteClientProcess(IPYRHALScannerBase* scanner, DWORD processId, std::uint64_t startTime);

    // Device-key values of the instance (empty when missing or invalid).
    static std::u16string ReadDeviceKeyString(const std::u16string& keyPath, const WCHAR* valueName);
    std::u16string FriendlyName() const J82_EXCLUDES(m_friendlyNameLock);

    // Instance data.
    int m_nInstance = -1;
    CLSID m_clsidInstance{};
    GUID m_appIdInstance{};
    std::u16string m_strDeviceKeyNumber;
    std::u16string m_strSymbolicName;
    std::u16string m_strDeviceInstanceID;
    std::u16string m_strModulePath;
    std::u16string m_strBaseName;
    std::u16string m_strAppId;
    std::u16string m_strClsid;
    std::u16string m_strInstanceNumber;
    std::u16string m_strTypeLibId;
    std::u16string m_strModelName;
    std::u16string m_strCategoryId;
    std::u16string m_strDeviceKeyPath;
    std::u16string m_strDriverFileName;
    std::u16string m_strFirmwareUpdater;

    bool m_bMoreIdleWork = false;
    HDEVNOTIFY m_hDeviceNotify = nullptr;
    HANDLE m_hStopEvent = nullptr;
    std::atomic<DWORD> m_dwMessageLoopThreadId{0};
    HANDLE m_hDeviceOnlineEvent = nullptr;
    TScanner* m_pInternalScanner = nullptr;
    // An internal object whose thread did not end at the stop; never
    // destroyed.
    TScanner* m_pLeftInternalScanner = nullptr;

    // What the tests look at.
    std::vector<TScanner*> Clients() const;
    std::vector<IPYRHALScannerBase*> Registered() const;

private:
    struct ClientProcess {
        DWORD processId = 0;
        std::uint64_t startTime = 0;
    };
    bool IsClientAlive(IPYRHALScannerBase* scanner) J82_REQUIRES(m_clientLock);
    void UnregisterProcess(DWORD processId);
    void SetFriendlyName(const std::u16string& name) J82_EXCLUDES(m_friendlyNameLock);

    std::atomic<bool> m_bCheckPosted{false};
    // A hand-over of session codes is asked of the loop: set when the
    // handler posts it, cleared when the loop starts one (a wait inside a
    // call may have taken the message without running it).
    std::atomic<bool> m_bStatesPosted{false};
    // The client-list lock: guards the client objects' list and their
    // processes. Taken on the apartment's thread (creation, release, the
    // client check, a client naming its process, the hand-over of session
    // codes) and on the service control handler's thread (NotifyAllLLDs,
    // which only queues each object's code under it); the button poll's
    // client check only posts the walk to the loop. Never held across a
    // driver call or a wait, by either thread: the handler must answer at
    // once, and a creation, an open or a client check served inside another
    // client's lock wait on the apartment's thread takes it there. So the
    // handler never waits for an object lock or a driver under it, and the
    // client check unlists an ended client under it and releases the object
    // (its unlock and close through the driver) without it, walking afresh
    // after every release. Re-entrant for its owner all the same (a test
    // that drives the module without the apartment may nest its calls).
    // Taken before the registered lock (the check unregisters the ended
    // clients' scanners) and before a scanner object's queue lock.
    mutable platform::RecursiveMutex m_clientLock;
    std::vector<TScanner*> m_clients J82_GUARDED_BY(m_clientLock);
    std::map<IPYRHALScannerBase*, ClientProcess> m_clientProcesses J82_GUARDED_BY(m_clientLock);

    // The registered lock: guards the objects registered for the buttons
    // with their processes and sessions. Taken on the apartment's thread,
    // on the handler's (UpdateButtonPolling at a session change) and inside
    // the client lock by the client check; never held across a driver call
    // or a wait. Re-entrant for its owner: UnregisterProcess holds it while
    // it unregisters each of the process's objects, and UnregisterScanner
    // and UpdateButtonPolling take it again.
    mutable platform::RecursiveMutex m_registeredLock J82_ACQUIRED_AFTER(m_clientLock);
    std::vector<IPYRHALScannerBase*> m_registered J82_GUARDED_BY(m_registeredLock);
    std::map<IPYRHALScannerBase*, DWORD> m_registeredProcess J82_GUARDED_BY(m_registeredLock);
    std::map<IPYRHALScannerBase*, DWORD> m_registeredSession J82_GUARDED_BY(m_registeredLock);

    // Guards the friendly name: read by the button poll's thread (inside
    // the internal object's friendly-name lock), written by the loop's
    // idle pass. Held only around the string; the last lock taken.
    mutable platform::Mutex m_friendlyNameLock;
    std::u16string m_strFriendlyName J82_GUARDED_BY(m_friendlyNameLock);
};

// The service logic of this process (set by its constructor, cleared by
// its destructor); the COM objects reach their module through it.
template <class TScanner>
CPYRHALServiceModuleT<TScanner>*& CurrentHalServiceLogic()
{
    static CPYRHALServiceModuleT<TScanner>* current = nullptr;
    return current;
}
