#pragma once

// The service's own logic, embedded in the process module: the instance
// that the executable's name selects and its device-key values, the
// message loop, the internal scanner object, and the tracking of the
// clients' scanner objects (the owner side of IHALScannerParent).
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "hal/service/hal_scanner_parent.h"
#include "hal/service/pyr_hal_scanner_base_interface.h"
#include "platform/com/guid.h"
#include "platform/devices/device_notifications.h"
#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "support/logging/func_trace.h"
#include "support/logging/log_client.h"

// A message of the loop's own queue: run CheckClients on the loop thread.
constexpr UINT WM_HAL_CHECK_CLIENTS = 0x8000 + 0x201;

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
    // object: the internal one first, then the clients in list order.
    virtual void NotifyAllLLDs(DWORD code);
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
    std::u16string FriendlyName() const;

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
    bool IsClientAlive(IPYRHALScannerBase* scanner);
    void UnregisterProcess(DWORD processId);
    void SetFriendlyName(const std::u16string& name);

    std::atomic<bool> m_bCheckPosted{false};
    mutable std::recursive_mutex m_clientLock;
    std::vector<TScanner*> m_clients;
    std::map<IPYRHALScannerBase*, ClientProcess> m_clientProcesses;

    mutable std::recursive_mutex m_registeredLock;
    std::vector<IPYRHALScannerBase*> m_registered;
    std::map<IPYRHALScannerBase*, DWORD> m_registeredProcess;
    std::map<IPYRHALScannerBase*, DWORD> m_registeredSession;

    mutable std::mutex m_friendlyNameLock;
    std::u16string m_strFriendlyName;
};

// The service logic of this process (set by its constructor, cleared by
// its destructor); the COM objects reach their module through it.
template <class TScanner>
CPYRHALServiceModuleT<TScanner>*& CurrentHalServiceLogic()
{
    static CPYRHALServiceModuleT<TScanner>* current = nullptr;
    return current;
}
