/*
 * Implements the Win32 service control calls, such as opening, querying, starting, controlling,
 * creating and deleting a service, on top of the registry and a status store. A handle is just a
 * number in a process-wide table that holds a service name and the access asked for; calls look it
 * up, copy the entry and open the service's registry key afresh, so configuration and state are
 * read anew each time. Controls go to the service's own process through its dispatcher, while a
 * process without one can still be given a stop through the status store. Deleting a service that
 * has not stopped only marks its key, and the key goes when a later call finds the service
 * stopped.
 */
#include "platform/services/service_manager.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include <chrono>

#include "platform/base/clock.h"
#include "platform/base/failure_injection.h"
#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/command_line.h"
#include "platform/files/environment.h"
#include "platform/files/environment_handoff.h"
#include "platform/files/process_start.h"
#include "platform/registry/registry.h"
#include "platform/services/console_session.h"
#include "platform/services/service_control_channel.h"
#include "platform/services/service_status_store.h"
#include "platform/sync/handles.h"
#include "platform/sync/process_identity.h"
#include "platform/sync/waits.h"

namespace {

constexpr const char16_t* kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";

// What a handle stands for: the manager itself, whose name stays empty, or one service. The access
// mask is fixed when the handle is made and is tested by later calls, not at opening.
struct ScObject {
    bool isManager = true;
    std::u16string name;  // a service's name as asked for
    DWORD access = 0;
};

struct ScTable {
    // Guards the open service-manager handles and the next handle; held only to look one up, add or remove it.
    platform::Mutex lock;
    std::unordered_map<ULONG_PTR, ScObject> objects J82_GUARDED_BY(lock);
    // Values run 0x3000, 0x3004, 0x3008 and so on. They start above zero, so a handle cannot be
    // taken for the null that means failure, and a closed handle's value is not handed out to the
    // next object.
    ULONG_PTR next J82_GUARDED_BY(lock) = 0x3000;
};

ScTable& ServiceTable()
{
    // Allocated once and never freed, so code that still runs while static objects are destroyed
    // at exit can use the table.
    static auto* table = new ScTable();
    return *table;
}

SC_HANDLE Insert(ScObject object)
{
    ScTable& t = ServiceTable();
    platform::MutexLock lock(t.lock);
    const ULONG_PTR value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<SC_HANDLE>(value);
}

// Copies the entry out under the lock, so the caller works on its own copy and a
// CloseServiceHandle on another thread cannot pull it away. A handle of the other kind, such as a
// service handle where the manager is wanted, fails just like an unknown one.
bool Find(SC_HANDLE handle, bool wantManager, ScObject& out)
{
    ScTable& t = ServiceTable();
    platform::MutexLock lock(t.lock);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == t.objects.end() || it->second.isManager != wantManager) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    out = it->second;
    return true;
}

bool FindService(SC_HANDLE handle, DWORD neededAccess, ScObject& out)
{
    if (!Find(handle, false, out)) return false;
    // Every needed right must be present, not just one of them. A handle opened with
    // SERVICE_QUERY_STATUS (0x4) and used for SERVICE_STOP (0x20) gives 0x4 & 0x20 = 0, which is
    // not 0x20, so access is denied.
    if ((out.access & neededAccess) != neededAccess) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// The service's key, opened for reading; null when missing.
HKEY OpenServiceKey(const std::u16string& name)
{
    // An empty name would address the parent key of all services, and a backslash would reach a
    // key further down, so neither may get into the path. On success the caller owns the key and
    // must close it.
    if (name.empty() || name.find(u'\\') != std::u16string::npos) return nullptr;
    const std::u16string path = std::u16string(kServicesKey) + u"\\" + name;
    HKEY key = nullptr;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

// The fallback covers a missing value, one of another type and one of another size, so callers
// need no error path of their own.
DWORD ReadDword(HKEY key, const char16_t* name, DWORD fallback)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return fallback;
    }
    return value;
}

// A string or list of strings, as UTF-16 units without the final zero(s).
std::u16string ReadText(HKEY key, const char16_t* name)
{
    // Asked twice: first for the size, then for the data. A value that grew in between fails the
    // second read and yields empty text, and one that shrank is cut to the size the second read
    // reports.
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return {};
    std::vector<BYTE> bytes(size);
    if (RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) return {};
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    // Drops zeros only while the last two units are both zero, so exactly one stays behind the
    // last entry. The units a 0 b 0 0 become a 0 b 0: one zero is popped, then b stands before the
    // last zero and the loop ends.
    if (type == REG_MULTI_SZ) {
        while (text.size() >= 2 && text[text.size() - 1] == 0 && text[text.size() - 2] == 0) text.pop_back();
        return text;  // the entries with their zeros, the last one's included
    }
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

// An ended process that its starter has not reaped yet (a killed service
// whose zombie still holds the id) is gone too: the service may start again.
bool ProcessIsGone(DWORD pid) { return pid != 0 && !platform::sync::StartTimeOf(pid).has_value(); }

// The service's state: what its process reported, stopped before that or
// once the process is gone.
SERVICE_STATUS_PROCESS CurrentStatus(const std::u16string& name, HKEY key)
{
    // Without a stored record the service counts as stopped, with its type taken from the
    // registry. A stored record replaces the whole structure, its type included.
    SERVICE_STATUS_PROCESS status{};
    status.dwServiceType = ReadDword(key, u"Type", SERVICE_WIN32_OWN_PROCESS);
    status.dwCurrentState = SERVICE_STOPPED;
    const auto stored = platform::services::ReadStatus(name);
    if (!stored) return status;
    status = stored->status;
    // Catches a process that ended without reporting that it stopped. A process id of 0 does not
    // count as gone, which matters while StartServiceW has written its pending record but has no
    // process yet. Only the returned copy is corrected; the store is left as it is.
    if (status.dwCurrentState != SERVICE_STOPPED && ProcessIsGone(status.dwProcessId)) {
        status.dwCurrentState = SERVICE_STOPPED;
        status.dwControlsAccepted = 0;
        status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
        status.dwProcessId = 0;
    }
    return status;
}

// Drops the process id and the flags, which the older structure lacks. The fields are filled by
// position, so their order must follow SERVICE_STATUS.
void CopyStatus(const SERVICE_STATUS_PROCESS& from, SERVICE_STATUS& to)
{
    to = SERVICE_STATUS{from.dwServiceType,
                        from.dwCurrentState,
                        from.dwControlsAccepted,
                        from.dwWin32ExitCode,
                        from.dwServiceSpecificExitCode,
                        from.dwCheckPoint,
                        from.dwWaitHint};
}

// How long StartServiceW waits for the program to reach its dispatcher.
constexpr DWORD kStartTimeoutMs = 30000;

// The image path with its environment variables expanded.
std::u16string ExpandVariables(const std::u16string& text)
{
    // The first call returns the length with the final zero counted, so text that expands to three
    // characters gives 4 units and is cut back to 3. A result of 0 gives an empty string, which
    // StartServiceW reports as a missing file.
    const DWORD units = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    std::u16string out(units, u'\0');
    ExpandEnvironmentStringsW(text.c_str(), out.data(), units);
    out.resize(units > 0 ? units - 1 : 0);
    return out;
}

// Finds the accept bit a control depends on and tests it in the mask the service reported. A
// service that accepts stop (1) and shutdown (4) has the mask 5; pause needs bit 2, and 5 & 2 is
// 0, so pause is refused.
bool Accepts(const SERVICE_STATUS_PROCESS& status, DWORD control)
{
    DWORD needed = 0;
    switch (control) {
    case SERVICE_CONTROL_STOP: needed = SERVICE_ACCEPT_STOP; break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE: needed = SERVICE_ACCEPT_PAUSE_CONTINUE; break;
    case SERVICE_CONTROL_SHUTDOWN: needed = SERVICE_ACCEPT_SHUTDOWN; break;
    case SERVICE_CONTROL_PARAMCHANGE: needed = SERVICE_ACCEPT_PARAMCHANGE; break;
    case SERVICE_CONTROL_NETBINDADD:
    case SERVICE_CONTROL_NETBINDREMOVE:
    case SERVICE_CONTROL_NETBINDENABLE:
    case SERVICE_CONTROL_NETBINDDISABLE: needed = SERVICE_ACCEPT_NETBINDCHANGE; break;
    case SERVICE_CONTROL_HARDWAREPROFILECHANGE: needed = SERVICE_ACCEPT_HARDWAREPROFILECHANGE; break;
    case SERVICE_CONTROL_POWEREVENT: needed = SERVICE_ACCEPT_POWEREVENT; break;
    case SERVICE_CONTROL_SESSIONCHANGE: needed = SERVICE_ACCEPT_SESSIONCHANGE; break;
    default: return true;  // interrogate, device events, user-defined controls
    }
    return (status.dwControlsAccepted & needed) != 0;
}

// NoDispatcher is kept apart from Refused because the callers differ: ControlService then falls
// back on the status store, while SendSystemControl gives up.
enum class Sent { Answered, Refused, NoDispatcher };

// Hands the control to the running service's dispatcher. Refused: the last
// error says why. NoDispatcher: the service's process reports its state
// without one.
Sent SendToService(const std::u16string& name, const platform::services::ControlRequest& request,
                   SERVICE_STATUS_PROCESS& current, DWORD& answer)
{
    HKEY key = OpenServiceKey(name);
    if (key == nullptr) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return Sent::Refused;
    }
    // Filled in before the checks below, so the caller has the state even when the control is
    // refused. Only a missing key leaves it untouched.
    current = CurrentStatus(name, key);
    RegCloseKey(key);
    // These states refuse every control, interrogation included, before the accept mask is looked
    // at. Running, paused and the pause or continue transitions go on.
    switch (current.dwCurrentState) {
    case SERVICE_STOPPED: SetLastError(ERROR_SERVICE_NOT_ACTIVE); return Sent::Refused;
    case SERVICE_START_PENDING:
    case SERVICE_STOP_PENDING: SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL); return Sent::Refused;
    default: break;
    }
    if (!Accepts(current, request.control)) {
        SetLastError(ERROR_INVALID_SERVICE_CONTROL);
        return Sent::Refused;
    }
    using platform::services::DeliveryResult;
    switch (platform::services::DeliverControl(name, current.dwProcessId, request, answer)) {
    case DeliveryResult::Answered: break;
    case DeliveryResult::NoEndpoint: return Sent::NoDispatcher;
    case DeliveryResult::WrongPeer:
    case DeliveryResult::TimedOut: SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT); return Sent::Refused;
    }
    // Read again because the handler may have reported a new state while it dealt with the
    // control, for instance stop pending after a stop. If the key has vanished meanwhile, the
    // earlier state stands.
    if (HKEY again = OpenServiceKey(name)) {
        current = CurrentStatus(name, again);
        RegCloseKey(again);
    }
    return Sent::Answered;
}

// A service without a key counts as not marked, so callers that must tell the two apart have to
// look for the key themselves.
bool MarkedForDelete(const std::u16string& name)
{
    HKEY key = OpenServiceKey(name);
    if (key == nullptr) return false;
    const bool marked = ReadDword(key, u"DeleteFlag", 0) != 0;
    RegCloseKey(key);
    return marked;
}

// The key and state of a service that is gone.
void RemoveService(const std::u16string& name)
{
    HKEY services = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_ALL_ACCESS, &services) == ERROR_SUCCESS) {
        // The contents go first, since RegDeleteKeyW does not delete a key that still has subkeys.
        RegDeleteTreeW(services, name.c_str());
        RegDeleteKeyW(services, name.c_str());
        RegCloseKey(services);
    }
    // The stored state goes with the key; otherwise a service created later under the same name
    // would begin with the old one's status instead of counting as stopped.
    platform::services::RemoveStatus(name);
}

// The caller puts the final zeros into the text, because the size written covers exactly the units
// given: "ab" with its zero is 3 units, so 6 bytes.
LSTATUS SetStringValue(HKEY key, const char16_t* name, DWORD type, const std::u16string& units)
{
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(units.data()),
                          static_cast<DWORD>(units.size() * sizeof(char16_t)));
}

// Sends a control without a service handle, so no access mask is tested. True means that the
// handler answered, whatever it said; its answer is in handlerAnswer and the caller must look at
// it. False leaves the reason in the last error, and there is no fallback on the status store.
bool SendSystemControl(const std::u16string& name, DWORD control, DWORD eventType, std::vector<BYTE> data,
                       DWORD& handlerAnswer)
{
    platform::services::ControlRequest request{control, eventType, std::move(data)};
    SERVICE_STATUS_PROCESS current{};
    switch (SendToService(name, request, current, handlerAnswer)) {
    case Sent::Answered: return true;
    case Sent::Refused: return false;
    case Sent::NoDispatcher: break;
    }
    SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
    return false;
}
}  // namespace

namespace platform::services {

// True means that no such service is left, whether it was missing from the start or has just been
// removed. False means that it stays, either because it is not marked or because it has not
// stopped yet. The key is closed before RemoveService deletes it.
bool RemoveServiceIfDeleted(const std::u16string& serviceName)
{
    HKEY key = OpenServiceKey(serviceName);
    if (key == nullptr) return true;
    const bool marked = ReadDword(key, u"DeleteFlag", 0) != 0;
    const SERVICE_STATUS_PROCESS status = CurrentStatus(serviceName, key);
    RegCloseKey(key);
    if (!marked || status.dwCurrentState != SERVICE_STOPPED) return false;
    RemoveService(serviceName);
    return true;
}

}  // namespace platform::services

namespace platform {

bool ReportServiceStatus(const std::u16string& serviceName, const SERVICE_STATUS_PROCESS& status)
{
    return services::WriteStatus(serviceName, status);
}

DWORD TakeServiceControl(const std::u16string& serviceName) { return services::TakeControl(serviceName); }

bool SendServiceSystemControl(const std::u16string& serviceName, DWORD control, DWORD eventType,
                              const std::vector<BYTE>& eventData, DWORD& handlerAnswer)
{
    // The size must stay below the limit; data of exactly that size is refused too.
    if (eventData.size() >= services::kMaxControlEventData) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return SendSystemControl(serviceName, control, eventType, eventData, handlerAnswer);
}

bool SendServiceShutdown(const std::u16string& serviceName, DWORD& handlerAnswer)
{
    return SendSystemControl(serviceName, SERVICE_CONTROL_SHUTDOWN, 0, {}, handlerAnswer);
}

bool SendServicePowerEvent(const std::u16string& serviceName, DWORD powerEventType, DWORD& handlerAnswer)
{
    return SendSystemControl(serviceName, SERVICE_CONTROL_POWEREVENT, powerEventType, {}, handlerAnswer);
}

bool SendServiceSessionChange(const std::u16string& serviceName, DWORD sessionEventType, DWORD sessionId,
                              DWORD& handlerAnswer)
{
    // WTSSESSION_NOTIFICATION, field by field.
    std::vector<BYTE> data;
    for (const DWORD field : {static_cast<DWORD>(sizeof(WTSSESSION_NOTIFICATION)), sessionId}) {
        // Lowest byte first. For session 2 the eight bytes are 8 0 0 0 2 0 0 0: the structure's
        // size, then the session id.
        for (int i = 0; i < 4; ++i) data.push_back(static_cast<BYTE>(field >> (8 * i)));
    }
    return SendSystemControl(serviceName, SERVICE_CONTROL_SESSIONCHANGE, sessionEventType, std::move(data),
                             handlerAnswer);
}

}  // namespace platform

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess)
{
    DWORD injected = 0;
    // Comes before the argument checks, so an injected failure wins over an invalid argument and
    // sets its own error code.
    if (platform::TakeInjectedFailure(platform::FailurePoint::OpenSCManager, injected)) {
        SetLastError(injected);
        return nullptr;
    }
    // Only the local machine is served; a null or an empty name stands for it.
    if (machineName != nullptr && machineName[0] != 0) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (databaseName != nullptr && !platform::EqualNoCase(databaseName, u"ServicesActive")) {
        SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
        return nullptr;
    }
    // The mask is stored as asked for. CreateServiceW later looks in it for
    // SC_MANAGER_CREATE_SERVICE.
    return Insert(ScObject{true, {}, desiredAccess});
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR serviceName, DWORD desiredAccess)
{
    DWORD injected = 0;
    if (platform::TakeInjectedFailure(platform::FailurePoint::OpenService, injected)) {
        SetLastError(injected);
        return nullptr;
    }
    ScObject owner;
    if (!Find(manager, true, owner)) return nullptr;
    if (serviceName == nullptr) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    const std::u16string name(serviceName, platform::WideLength(serviceName));
    // A service marked for deletion that has stopped since is removed here, so the open below
    // finds no key and fails instead of giving a handle to it.
    platform::services::RemoveServiceIfDeleted(name);
    HKEY key = OpenServiceKey(name);
    if (key == nullptr) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    // The key was opened only to prove that the service exists; later calls open it again by name.
    RegCloseKey(key);
    DWORD access = desiredAccess;
    // FindService compares specific rights, which the generic bits do not contain, so they are
    // widened here. SERVICE_ALL_ACCESS includes DELETE, so such a handle also serves
    // DeleteService.
    if ((access & (GENERIC_ALL | MAXIMUM_ALLOWED)) != 0) access |= SERVICE_ALL_ACCESS;
    return Insert(ScObject{false, name, access});
}

// Meant to be called twice: once with too small a buffer to learn the size, then with one that
// fits. The strings are placed in the caller's buffer behind the record, and the record's pointers
// lead into it, so they are valid only as long as that buffer.
BOOL QueryServiceConfigW(SC_HANDLE service, LPQUERY_SERVICE_CONFIGW config, DWORD bufferSize, LPDWORD bytesNeeded)
{
    ScObject object;
    if (!FindService(service, SERVICE_QUERY_CONFIG, object)) return FALSE;
    if (bytesNeeded == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HKEY key = OpenServiceKey(object.name);
    if (key == nullptr) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    QUERY_SERVICE_CONFIGW fixed{};
    fixed.dwServiceType = ReadDword(key, u"Type", SERVICE_WIN32_OWN_PROCESS);
    fixed.dwStartType = ReadDword(key, u"Start", SERVICE_DEMAND_START);
    fixed.dwErrorControl = ReadDword(key, u"ErrorControl", SERVICE_ERROR_NORMAL);
    fixed.dwTagId = ReadDword(key, u"Tag", 0);
    // The strings follow the record, each with its zero; the dependency
    // list ends with two.
    const std::u16string texts[] = {ReadText(key, u"ImagePath"), ReadText(key, u"Group"),
                                    ReadText(key, u"DependOnService"), ReadText(key, u"ObjectName"),
                                    ReadText(key, u"DisplayName")};
    RegCloseKey(key);
    size_t needed = sizeof(QUERY_SERVICE_CONFIGW);
    // Index 2 is the dependency list, which gets a second zero. Lengths of 5, 0, 0, 3 and 2 need 6
    // + 1 + 2 + 4 + 3 = 16 units, so 32 bytes on top of the record.
    for (size_t i = 0; i < 5; ++i) needed += (texts[i].size() + (i == 2 ? 2 : 1)) * sizeof(WCHAR);
    *bytesNeeded = static_cast<DWORD>(needed);
    if (config == nullptr || bufferSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* at = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(config) + sizeof(QUERY_SERVICE_CONFIGW));
    LPWSTR pointers[5];
    // Must write exactly the units counted above, extra zero included, or the last string would
    // run past the size that was checked. An empty text still gets a pointer to its zero, never a
    // null one.
    for (size_t i = 0; i < 5; ++i) {
        pointers[i] = at;
        std::memcpy(at, texts[i].data(), texts[i].size() * sizeof(WCHAR));
        at += texts[i].size();
        *at++ = 0;
        if (i == 2) *at++ = 0;
    }
    // Follows the order of the texts array; moving an entry there means moving it here and
    // adjusting index 2.
    fixed.lpBinaryPathName = pointers[0];
    fixed.lpLoadOrderGroup = pointers[1];
    fixed.lpDependencies = pointers[2];
    fixed.lpServiceStartName = pointers[3];
    fixed.lpDisplayName = pointers[4];
    *config = fixed;
    return TRUE;
}

BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, LPBYTE buffer, DWORD bufferSize,
                          LPDWORD bytesNeeded)
{
    ScObject object;
    if (!FindService(service, SERVICE_QUERY_STATUS, object)) return FALSE;
    if (infoLevel != SC_STATUS_PROCESS_INFO) {
        SetLastError(ERROR_INVALID_LEVEL);
        return FALSE;
    }
    // Set before the buffer is checked, so a caller with too small a buffer learns the size.
    // Unlike in QueryServiceConfigW, the pointer may be null.
    if (bytesNeeded != nullptr) *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
    if (buffer == nullptr || bufferSize < sizeof(SERVICE_STATUS_PROCESS)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    HKEY key = OpenServiceKey(object.name);
    if (key == nullptr) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    const SERVICE_STATUS_PROCESS status = CurrentStatus(object.name, key);
    RegCloseKey(key);
    // Copied as bytes, since a byte buffer from the caller need not be aligned for the structure.
    std::memcpy(buffer, &status, sizeof status);
    return TRUE;
}

// Asks QueryServiceStatusEx for the full record and shortens it, so the access check, the errors
// and the detection of an ended process are the same for both calls.
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status)
{
    SERVICE_STATUS_PROCESS full{};
    DWORD needed = 0;
    if (status == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&full), sizeof full, &needed)) {
        return FALSE;
    }
    CopyStatus(full, *status);
    return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status)
{
    // Serves as the needed right and also as a marker: a control the switch does not list keeps
    // this value and must then pass the range check below.
    DWORD needed = SERVICE_USER_DEFINED_CONTROL;
    switch (control) {
    case SERVICE_CONTROL_STOP: needed = SERVICE_STOP; break;
    case SERVICE_CONTROL_INTERROGATE: needed = SERVICE_INTERROGATE; break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
    case SERVICE_CONTROL_PARAMCHANGE:
    case SERVICE_CONTROL_NETBINDADD:
    case SERVICE_CONTROL_NETBINDREMOVE:
    case SERVICE_CONTROL_NETBINDENABLE:
    case SERVICE_CONTROL_NETBINDDISABLE: needed = SERVICE_PAUSE_CONTINUE; break;
    default: break;
    }
    ScObject object;
    if (!FindService(service, needed, object)) return FALSE;
    if (status == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Unlisted controls must lie from 128 to 255. Shutdown (5) is therefore refused here, though
    // SendServiceShutdown can send it.
    if (needed == SERVICE_USER_DEFINED_CONTROL && (control < 128 || control > 255)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    SERVICE_STATUS_PROCESS current{};
    DWORD answer = NO_ERROR;
    const Sent sent = SendToService(object.name, platform::services::ControlRequest{control, 0, {}}, current, answer);
    if (sent == Sent::Refused) {
        const DWORD error = GetLastError();
        // A refused control still hands the state to the caller, except when the key was missing,
        // as no state was read then.
        if (error != ERROR_SERVICE_DOES_NOT_EXIST) CopyStatus(current, *status);
        SetLastError(error);
        return FALSE;
    }
    CopyStatus(current, *status);
    if (sent == Sent::Answered) {
        // The control did arrive, but the handler answered with an error, which becomes the last
        // error. The status has been written by then, so the caller has it in spite of the
        // failure.
        if (answer != NO_ERROR) {
            SetLastError(answer);
            return FALSE;
        }
        return TRUE;
    }
    // A process without a dispatcher takes its stop from the status store
    // and answers an interrogation by its reported state.
    if (control == SERVICE_CONTROL_INTERROGATE) return TRUE;
    // Only a stop can go through the status store; any other control that gets this far is
    // refused.
    if (control != SERVICE_CONTROL_STOP) {
        SetLastError(ERROR_INVALID_SERVICE_CONTROL);
        return FALSE;
    }
    // Success means that the stop has been posted, not that the service has stopped; callers have
    // to query the state for that.
    if (!platform::services::PostControl(object.name, control)) {
        SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
        return FALSE;
    }
    return TRUE;
}

// Takes manager and service handles alike. Only the table entry goes: the service is not touched,
// and handles opened through a closed manager handle keep working.
BOOL CloseServiceHandle(SC_HANDLE handle)
{
    ScTable& t = ServiceTable();
    platform::MutexLock lock(t.lock);
    if (t.objects.erase(reinterpret_cast<ULONG_PTR>(handle)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL StartServiceW(SC_HANDLE service, DWORD argumentCount, LPCWSTR* arguments)
{
    ScObject object;
    if (!FindService(service, SERVICE_START, object)) return FALSE;
    if (argumentCount != 0 && arguments == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    HKEY key = OpenServiceKey(object.name);
    if (key == nullptr) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    const DWORD startType = ReadDword(key, u"Start", SERVICE_DEMAND_START);
    const DWORD serviceType = ReadDword(key, u"Type", SERVICE_WIN32_OWN_PROCESS);
    // Everything needed is read before the key is closed, since the checks and the start below
    // work on these copies.
    const std::u16string image = ExpandVariables(ReadText(key, u"ImagePath"));
    const SERVICE_STATUS_PROCESS current = CurrentStatus(object.name, key);
    RegCloseKey(key);
    if (MarkedForDelete(object.name)) {
        SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
        return FALSE;
    }
    if (startType == SERVICE_DISABLED) {
        SetLastError(ERROR_SERVICE_DISABLED);
        return FALSE;
    }
    // Anything but stopped counts as running, so a second start during a pending start or stop is
    // refused as well.
    if (current.dwCurrentState != SERVICE_STOPPED) {
        SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
        return FALSE;
    }
    if (image.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::u16string startArguments;
    for (DWORD i = 0; i < argumentCount; ++i) {
        if (i != 0) startArguments += u' ';
        // Each argument is quoted on its own before they are joined with spaces. A null entry
        // becomes an empty argument, so the ones after it keep their positions.
        startArguments += platform::QuoteArgument(arguments[i] != nullptr ? arguments[i] : u"");
    }

    // Filled by position: no controls accepted yet, a wait hint of 2000 ms and process id 0. That
    // zero keeps CurrentStatus from taking the service for ended before its process exists.
    SERVICE_STATUS_PROCESS pending{serviceType, SERVICE_START_PENDING, 0, 0, 0, 0, 2000, 0, 0};
    // Takes back the pending record after a failed start. Left in place with process id 0, it
    // would read as start pending from then on, and each further start would be refused as already
    // running.
    auto reportStopped = [&](DWORD exitCode) {
        SERVICE_STATUS_PROCESS stopped{serviceType, SERVICE_STOPPED, 0, exitCode, 0, 0, 0, 0, 0};
        platform::services::WriteStatus(object.name, stopped);
    };
    // Written before the process is created, so the program's own reports come after it and are
    // not overwritten by it, and another start in the meantime no longer sees a stopped service.
    if (!platform::services::WriteStatus(object.name, pending)) {
        SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
        return FALSE;
    }
    // A copy, because the image is constant and the call takes a buffer that can be written to.
    std::u16string line = image;
    PROCESS_INFORMATION info{};
    // One environment entry in UTF-8: the variable, an equals sign, the service name, a tab and
    // the joined arguments. For a service Demo started with x, the value is Demo, a tab, then x.
    const std::string handoff = std::string(platform::files::kServiceStartVariable) + "=" +
                                platform::Utf16ToUtf8(object.name + u"\t" + startArguments);
    // A service has no console of its own, nor its starter's.
    if (!platform::files::CreateProcessWithHandoff(line.data(), {handoff}, &info, DETACHED_PROCESS)) {
        // Saved first, because writing the stopped record may change the last error.
        const DWORD error = GetLastError();
        reportStopped(error);
        SetLastError(error);
        return FALSE;
    }
    // From here on CurrentStatus can notice the process ending, which it cannot do with the id 0
    // of the pending record.
    platform::services::SetProcessId(object.name, info.dwProcessId);
    // Only the process handle is needed for the waits below; it is closed on both ways out.
    CloseHandle(info.hThread);
    // Until the program runs its dispatcher, bounded; a program that ends
    // first (it was no service) fails the start.
    const auto deadline = platform::DeadlineAfter(kStartTimeoutMs);
    bool connected = false;
    for (;;) {
        if (platform::services::ControlEndpointListens(object.name, info.dwProcessId)) {
            connected = true;
            break;
        }
        // The wait is also the pause between two looks at the endpoint. It returns early when the
        // process ends; a timeout after 5 ms means that it still runs, and the loop goes on until
        // the deadline.
        if (WaitForSingleObject(info.hProcess, 5) != WAIT_TIMEOUT || std::chrono::steady_clock::now() >= deadline)
            break;
    }
    // The call fails even if the program still runs. In that case its record stays as it is, so
    // the service can come up later, and a query shows whatever it reports.
    if (!connected) {
        // Reported stopped unless the program still runs and may yet report.
        if (WaitForSingleObject(info.hProcess, 0) != WAIT_TIMEOUT) reportStopped(ERROR_SERVICE_REQUEST_TIMEOUT);
        CloseHandle(info.hProcess);
        SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
        return FALSE;
    }
    CloseHandle(info.hProcess);
    return TRUE;
}

// Checks the arguments, makes the key, writes its values one by one and returns a handle as
// OpenServiceW does. The password is accepted but not used.
SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR serviceName, LPCWSTR displayName, DWORD desiredAccess,
                         DWORD serviceType, DWORD startType, DWORD errorControl, LPCWSTR binaryPathName,
                         LPCWSTR loadOrderGroup, LPDWORD tagId, LPCWSTR dependencies, LPCWSTR serviceStartName,
                         LPCWSTR /*password: never kept*/)
{
    ScObject owner;
    if (!Find(manager, true, owner)) return nullptr;
    if ((owner.access & SC_MANAGER_CREATE_SERVICE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    const std::u16string name = serviceName != nullptr ? serviceName : u"";
    // At most 256 characters, and no separator: a backslash would create nested keys, which
    // OpenServiceKey could not open under that name.
    if (name.empty() || name.size() > 256 || name.find_first_of(u"\\/") != std::u16string::npos) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    // A tag request is refused outright, and at least one of the two Win32 process types must be
    // set, which leaves out drivers.
    if (binaryPathName == nullptr || binaryPathName[0] == 0 || tagId != nullptr ||
        (serviceType & (SERVICE_WIN32_OWN_PROCESS | SERVICE_WIN32_SHARE_PROCESS)) == 0 ||
        startType > SERVICE_DISABLED) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (HKEY existing = OpenServiceKey(name)) {
        RegCloseKey(existing);
        // The name is free again if the old service was marked and has stopped. Otherwise the
        // error tells a service that is still to go from one that is there to stay.
        if (!platform::services::RemoveServiceIfDeleted(name)) {
            SetLastError(MarkedForDelete(name) ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
            return nullptr;
        }
    }
    const std::u16string path = std::u16string(kServicesKey) + u"\\" + name;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    // A list of zero-ended entries ended by one more zero.
    std::u16string dependencyList;
    // Stops at the first empty entry, which is the second of two zeros in a row. A 0 B 0 0 is
    // copied as A 0 B 0, and the zero added after the loop completes the list again. A null
    // pointer leaves only that last zero, so the size is 1 and no value is written.
    for (const WCHAR* at = dependencies; at != nullptr && *at != 0;) {
        const size_t n = platform::WideLength(at);
        dependencyList.append(at, n);
        dependencyList.push_back(0);
        at += n + 1;
    }
    dependencyList.push_back(0);
    auto withZero = [](const std::u16string& text) { return text + std::u16string(1, u'\0'); };
    const DWORD numbers[] = {serviceType, startType, errorControl};
    const char16_t* numberNames[] = {u"Type", u"Start", u"ErrorControl"};
    // Carries the first failure through the steps below: each one runs only while it is still
    // ERROR_SUCCESS, so the code reported at the end is that of the write that failed.
    LSTATUS status = ERROR_SUCCESS;
    for (int i = 0; i < 3 && status == ERROR_SUCCESS; ++i) {
        status = RegSetValueExW(key, numberNames[i], 0, REG_DWORD, reinterpret_cast<const BYTE*>(&numbers[i]),
                                sizeof numbers[i]);
    }
    if (status == ERROR_SUCCESS) status = SetStringValue(key, u"ImagePath", REG_EXPAND_SZ, withZero(binaryPathName));
    if (status == ERROR_SUCCESS) {
        status = SetStringValue(key, u"DisplayName", REG_SZ, withZero(displayName != nullptr ? displayName : name));
    }
    if (status == ERROR_SUCCESS && loadOrderGroup != nullptr && loadOrderGroup[0] != 0) {
        status = SetStringValue(key, u"Group", REG_SZ, withZero(loadOrderGroup));
    }
    if (status == ERROR_SUCCESS && dependencyList.size() > 1) {
        status = SetStringValue(key, u"DependOnService", REG_MULTI_SZ, dependencyList);
    }
    if (status == ERROR_SUCCESS) {
        // A null or empty account name falls back on LocalSystem, so the value is written either
        // way.
        const std::u16string account = serviceStartName != nullptr && serviceStartName[0] != 0 ? serviceStartName
                                                                                               : u"LocalSystem";
        status = SetStringValue(key, u"ObjectName", REG_SZ, withZero(account));
    }
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        // Takes the half-written key away again, so a failed creation leaves no service without
        // its full configuration. The key has to be closed before this.
        RemoveService(name);
        SetLastError(static_cast<DWORD>(status));
        return nullptr;
    }
    DWORD access = desiredAccess;
    // The same widening as in OpenServiceW, so a handle from either call passes the same checks.
    if ((access & (GENERIC_ALL | MAXIMUM_ALLOWED)) != 0) access |= SERVICE_ALL_ACCESS;
    return Insert(ScObject{false, name, access});
}

// Removes a stopped service at once and marks any other. Handles that are still open keep their
// entry in the table, but calls that need the key then fail with ERROR_SERVICE_DOES_NOT_EXIST.
BOOL DeleteService(SC_HANDLE service)
{
    ScObject object;
    if (!FindService(service, DELETE, object)) return FALSE;
    HKEY key = OpenServiceKey(object.name);
    if (key == nullptr) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    const bool marked = ReadDword(key, u"DeleteFlag", 0) != 0;
    const SERVICE_STATUS_PROCESS status = CurrentStatus(object.name, key);
    // A second delete fails even if the service has stopped by now; removing it is left to
    // RemoveServiceIfDeleted.
    if (marked) {
        RegCloseKey(key);
        SetLastError(ERROR_SERVICE_MARKED_FOR_DELETE);
        return FALSE;
    }
    if (status.dwCurrentState == SERVICE_STOPPED) {
        RegCloseKey(key);
        RemoveService(object.name);
        return TRUE;
    }
    RegCloseKey(key);
    // Marked: gone once it has stopped.
    HKEY writable = nullptr;
    const std::u16string path = std::u16string(kServicesKey) + u"\\" + object.name;
    const DWORD one = 1;
    // Opened again because OpenServiceKey gives read access only. If this open fails, the value is
    // not written and the handle stays null, which is why it is tested before closing.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &writable) != ERROR_SUCCESS ||
        RegSetValueExW(writable, u"DeleteFlag", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one) !=
            ERROR_SUCCESS) {
        if (writable != nullptr) RegCloseKey(writable);
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Nothing here waits for the stop. The service keeps running, StartServiceW refuses it from
    // now on, and OpenServiceW or CreateServiceW clears it away once it is found stopped.
    RegCloseKey(writable);
    return TRUE;
}
