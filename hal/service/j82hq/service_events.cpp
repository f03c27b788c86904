// How the service's controls and events reach the scanner objects: the
// device-online event, the presence test, device arrival and removal, power
// and session changes.
//
// Calls inside a driver wait. These run on the service control handler's
// thread, beside the apartment. The internal object's button poll start
// and stop wait for its thread (up to 60000 ms each) and call its driver on
// this thread; a driver wait here serves only this thread's messages (no
// apartment, no client call), so nothing runs inside it. A client object is
// the apartment's: a client inside its lock wait holds its object lock on
// the apartment's thread for as long as its time-out, and the calls served
// inside that wait (a creation, an open with its client check) take the
// client-list lock. So NotifyAllLLDs only queues the code on each client
// object under the client-list lock and asks the loop to hand it over; the
// apartment's thread delivers it under the object's lock, at the start of
// the object's next call or in the loop, and the handler answers at once.
#include <algorithm>

#include "hal/service/j82hq/hal_scanner_com.h"
#include "hal/service/j82hq/pyr_hal_service_module.h"
#include "hal/service/pyr_hal_scanner.h"
#include "hal/service/usb_serial_number.h"
#include "platform/com/local_servers.h"
#include "platform/devices/device_notifications.h"
#include "platform/devices/setup_api.h"
#include "support/devices/device_online_event.h"

namespace {

// {6BDD1FC6-810F-11D0-BEC7-08002BE2092F}
constexpr GUID kStillImageClass = {0x6BDD1FC6, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};

DWORD ReadDword(const BYTE* at)
{
    return static_cast<DWORD>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<DWORD>(at[3]) << 24;
}

// The interface path of a still-image device-interface broadcast; empty
// for any other record. The record's own size bounds the name.
std::u16string BroadcastName(const void* eventData)
{
    if (eventData == nullptr) return {};
    const auto* bytes = static_cast<const BYTE*>(eventData);
    const DWORD size = ReadDword(bytes);
    if (size < kDeviceInterfaceBroadcastHeaderSize || ReadDword(bytes + 4) != DBT_DEVTYP_DEVICEINTERFACE) return {};
    GUID guid{};
    guid.Data1 = ReadDword(bytes + 12);
    guid.Data2 = static_cast<WORD>(bytes[16] | bytes[17] << 8);
    guid.Data3 = static_cast<WORD>(bytes[18] | bytes[19] << 8);
    std::copy(bytes + 20, bytes + 28, guid.Data4);
    if (!IsEqualGUID(guid, kStillImageClass)) return {};
    std::u16string name;
    for (DWORD at = kDeviceInterfaceBroadcastHeaderSize; at + 1 < size; at += 2) {
        const auto unit = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
        if (unit == 0) break;
        name.push_back(unit);
    }
    return name;
}

}  // namespace

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::NotifyAllLLDs(DWORD code)
{
    FUNC_TRACE(u"CPYRHALScannerServiceModule::NotifyAllLLDs");
    if (funcTrace_ != nullptr) funcTrace_->Trace(u"dwEventType = 0x%X", code);
    if (m_pInternalScanner != nullptr) {
        m_pInternalScanner->SessionStateChanged(code);
        if (code == 1) UpdateButtonPolling();
    }
    {
        platform::RecursiveMutexLock guard(m_clientLock);
        for (TScanner* scanner : m_clients) scanner->QueueSessionState(code);
    }
    const DWORD loop = m_dwMessageLoopThreadId;
    if (loop != 0 && !m_bStatesPosted.exchange(true)) PostThreadMessageW(loop, WM_HAL_SESSION_STATES, 0, 0);
    FUNC_TRACE_END();
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::DeliverSessionStates()
{
    m_bStatesPosted = false;
    // The drivers' waits serve the apartment: a client's call inside them
    // waits until the hand-over has ended, a release may run inside them.
    platform::com::ApartmentWorkScope work;
    for (;;) {
        // The first object with codes, found anew each time: an object
        // released inside a hand-over is no longer listed.
        TScanner* next = nullptr;
        {
            platform::RecursiveMutexLock guard(m_clientLock);
            for (TScanner* scanner : m_clients) {
                if (!scanner->HasPendingSessionStates()) continue;
                next = scanner;
                break;
            }
        }
        if (next == nullptr) return;
        auto* owner = dynamic_cast<CHALScannnerT<TScanner>*>(next->GetParent());
        if (owner == nullptr) {
            next->DeliverSessionStates();
            continue;
        }
        // The COM object and its scanner object stay while the codes go,
        // whatever its client does meanwhile.
        CComPtr<IPYRHAL> keep(dynamic_cast<IPYRHAL*>(owner));
        owner->DeliverSessionStates();
    }
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::DeviceEvent(DWORD eventType, const std::u16string& deviceName, const GUID& guid)
{
    if (m_pInternalScanner != nullptr) m_pInternalScanner->DeviceEvent(eventType, deviceName, guid);
}

template <class TScanner>
bool CPYRHALServiceModuleT<TScanner>::IsOwnDevice(const std::u16string& deviceName) const
{
    // Device paths of the tree are lower case; the name is compared
    // without regard to case anyway.
    const bool usb = deviceName.find(u"USB") != std::u16string::npos || deviceName.find(u"usb") != std::u16string::npos;
    if (usb && platform::EqualNoCase(deviceName, m_strSymbolicName)) return true;
    return !m_strDeviceInstanceID.empty() && platform::EqualNoCase(deviceName, m_strDeviceInstanceID);
}

template <class TScanner>
bool CPYRHALServiceModuleT<TScanner>::IsOnLine()
{
    FUNC_TRACE(u"CPYRHALServiceModuleT::IsOnLine");
    (void)funcTrace_;
    HDEVINFO set = SetupDiGetClassDevsW(&kStillImageClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) {
        LOG_ERROR_MSG(u"SetupDiGetClassDevs FAILED with error %08X", GetLastError());
        FUNC_TRACE_END();
        return false;
    }
    bool found = false;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    for (DWORD index = 0; !found && SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        HKEY key = SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DRV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE || key == nullptr) {
            LOG_ERROR_MSG(u"SetupDiOpenDevRegKey FAILED with error %08X dwIndex = %i", GetLastError(),
                          static_cast<int>(index));
            continue;
        }
        BYTE data[2048] = {};
        DWORD size = sizeof data - sizeof(WCHAR);
        DWORD type = 0;
        const LSTATUS status = RegQueryValueExW(key, u"SymbolicName", nullptr, &type, data, &size);
        RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_SZ) {
            LOG_ERROR_MSG(u"RegQueryValueEx FAILED with error %08X dwIndex = %i",
                          static_cast<DWORD>(status != ERROR_SUCCESS ? status : ERROR_INVALID_DATA),
                          static_cast<int>(index));
            continue;
        }
        std::u16string name(size / 2, u'\0');
        for (size_t i = 0; i < name.size(); ++i) name[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
        name.resize(std::char_traits<char16_t>::length(name.c_str()));
        LOG_INFO_MSG(u"IsOnLine compare '%s' vs '%s' dwIndex = %i", name.c_str(), m_strSymbolicName.c_str(),
                     static_cast<int>(index));
        if (platform::EqualNoCase(name, m_strSymbolicName)) {
            LOG_INFO_MSG(u"IsOnLine found our device '%s' dwIndex = %i", name.c_str(), static_cast<int>(index));
            found = true;
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    FUNC_TRACE_END();
    return found;
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::CreateDeviceOnlineEvent()
{
    const std::optional<std::u16string> name = support::DeviceOnlineEventName(m_strSymbolicName);
    if (!name) return;
    // Everyone may open it: a null access list.
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    m_hDeviceOnlineEvent = CreateEventW(&attributes, TRUE, FALSE, name->c_str());
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::SetDeviceOnline(bool online)
{
    if (m_hDeviceOnlineEvent == nullptr) return;
    if (online) {
        SetEvent(m_hDeviceOnlineEvent);
    } else {
        ResetEvent(m_hDeviceOnlineEvent);
    }
}

template <class TScanner>
bool CPYRHALServiceModuleT<TScanner>::DeviceOnlineEventSet() const
{
    return m_hDeviceOnlineEvent != nullptr && WaitForSingleObject(m_hDeviceOnlineEvent, 0) == WAIT_OBJECT_0;
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::CloseDeviceOnlineEvent()
{
    if (m_hDeviceOnlineEvent != nullptr) CloseHandle(m_hDeviceOnlineEvent);
    m_hDeviceOnlineEvent = nullptr;
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::StartInternalObject(bool devicePresent)
{
    CreateInternalObject();
    if (devicePresent && m_pInternalScanner != nullptr) {
        m_pInternalScanner->SessionStateChanged(0x8000);
        m_bMoreIdleWork = m_pInternalScanner->ServiceIdle(TRUE) != 0;
    }
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::OnDeviceControl(DWORD eventType, const void* eventData)
{
    const std::u16string name = BroadcastName(eventData);
    const bool own = !name.empty() && IsOwnDevice(name);
    DeviceEvent(eventType, name, m_clsidInstance);
    if (eventType == DBT_DEVICEARRIVAL) {
        // Another device arriving while the own one is away changes nothing.
        if (!own && !DeviceOnlineEventSet()) return;
        if (m_pInternalScanner != nullptr) m_pInternalScanner->ServiceIdle(FALSE);
    }
    if (!own) return;
    switch (eventType) {
    case DBT_DEVICEARRIVAL:
        UpdateSerialNumber();
        SetDeviceOnline(true);
        NotifyAllLLDs(DBT_DEVICEARRIVAL);
        break;
    case DBT_DEVICEQUERYREMOVEFAILED:
    case DBT_DEVICEREMOVECOMPLETE:
        SetDeviceOnline(false);
        NotifyAllLLDs(eventType);
        break;
    default: break;
    }
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::OnPowerEvent(DWORD eventType)
{
    switch (eventType) {
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMEAUTOMATIC:
        if (m_pInternalScanner != nullptr) m_pInternalScanner->ServiceIdle(FALSE);
        NotifyAllLLDs(0x4000 + eventType);
        break;
    case PBT_APMSUSPEND: NotifyAllLLDs(0x4004); break;
    default: break;
    }
}

template <class TScanner>
const char16_t* CPYRHALServiceModuleT<TScanner>::OnSessionChange(DWORD eventType)
{
    static const char16_t* const kNames[] = {u"WTS_CONSOLE_CONNECT",   u"WTS_CONSOLE_DISCONNECT", u"WTS_REMOTE_CONNECT",
                                             u"WTS_REMOTE_DISCONNECT", u"WTS_SESSION_LOGON",      u"WTS_SESSION_LOGOFF",
                                             u"WTS_SESSION_LOCK",      u"WTS_SESSION_UNLOCK"};
    if (eventType < 1 || eventType > 8) return nullptr;
    if (eventType != 3 && eventType != 4) NotifyAllLLDs(eventType);
    return kNames[eventType - 1];
}

template <class TScanner>
void CPYRHALServiceModuleT<TScanner>::UpdateSerialNumber()
{
    WORD vendorId = 0;
    WORD productId = 0;
    ReadUsbIdentifiers(m_strSymbolicName, vendorId, productId);
    const size_t brace = m_strDeviceKeyPath.find(u'{');
    const std::u16string driverKey = brace == std::u16string::npos ? u"" : m_strDeviceKeyPath.substr(brace);
    const std::u16string found = GetUsbDeviceSerialNumber(vendorId, productId, driverKey);

    HKEY key = nullptr;
    if (m_strDeviceKeyPath.empty() ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_strDeviceKeyPath.c_str(), 0, KEY_READ | KEY_SET_VALUE | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS) {
        return;
    }
    const std::u16string stored = ReadDeviceKeyString(m_strDeviceKeyPath, u"SerialNumber");
    if (!found.empty() && !platform::EqualNoCase(found, stored)) {
        std::u16string lower = found;
        for (char16_t& c : lower) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
        }
        RegSetValueExW(key, u"SerialNumber", 0, REG_SZ, reinterpret_cast<const BYTE*>(lower.c_str()),
                       static_cast<DWORD>((lower.size() + 1) * sizeof(char16_t)));
    }
    DWORD remote = 2;
    DWORD type = 0;
    DWORD size = sizeof remote;
    if (RegQueryValueExW(key, u"Remote", nullptr, &type, reinterpret_cast<BYTE*>(&remote), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof remote) {
        remote = 2;
    }
    const DWORD wanted = found.empty() ? 1 : 0;
    if (remote != wanted) {
        RegSetValueExW(key, u"Remote", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wanted), sizeof wanted);
    }
    RegCloseKey(key);
}

// The members defined here (the class itself is instantiated beside its
// other members).
template void CPYRHALServiceModuleT<CPYRHALScanner>::NotifyAllLLDs(DWORD);
template void CPYRHALServiceModuleT<CPYRHALScanner>::DeliverSessionStates();
template void CPYRHALServiceModuleT<CPYRHALScanner>::DeviceEvent(DWORD, const std::u16string&, const GUID&);
template bool CPYRHALServiceModuleT<CPYRHALScanner>::IsOwnDevice(const std::u16string&) const;
template bool CPYRHALServiceModuleT<CPYRHALScanner>::IsOnLine();
template void CPYRHALServiceModuleT<CPYRHALScanner>::CreateDeviceOnlineEvent();
template void CPYRHALServiceModuleT<CPYRHALScanner>::SetDeviceOnline(bool);
template bool CPYRHALServiceModuleT<CPYRHALScanner>::DeviceOnlineEventSet() const;
template void CPYRHALServiceModuleT<CPYRHALScanner>::CloseDeviceOnlineEvent();
template void CPYRHALServiceModuleT<CPYRHALScanner>::StartInternalObject(bool);
template void CPYRHALServiceModuleT<CPYRHALScanner>::OnDeviceControl(DWORD, const void*);
template void CPYRHALServiceModuleT<CPYRHALScanner>::OnPowerEvent(DWORD);
template const char16_t* CPYRHALServiceModuleT<CPYRHALScanner>::OnSessionChange(DWORD);
template void CPYRHALServiceModuleT<CPYRHALScanner>::UpdateSerialNumber();
