#include "platform/services/service_manager.h"

#include <signal.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/base/failure_injection.h"
#include "platform/base/last_error.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"
#include "platform/services/service_status_store.h"

namespace {

constexpr const char16_t* kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";

struct ScObject {
    bool isManager = true;
    std::u16string name;  // a service's name as asked for
    DWORD access = 0;
};

struct ScTable {
    std::mutex lock;
    std::unordered_map<ULONG_PTR, ScObject> objects;
    ULONG_PTR next = 0x3000;
};

ScTable& ServiceTable()
{
    static auto* table = new ScTable();
    return *table;
}

SC_HANDLE Insert(ScObject object)
{
    ScTable& t = ServiceTable();
    std::lock_guard<std::mutex> lock(t.lock);
    const ULONG_PTR value = t.next;
    t.next += 4;
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<SC_HANDLE>(value);
}

bool Find(SC_HANDLE handle, bool wantManager, ScObject& out)
{
    ScTable& t = ServiceTable();
    std::lock_guard<std::mutex> lock(t.lock);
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
    if ((out.access & neededAccess) != neededAccess) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

// The service's key, opened for reading; null when missing.
HKEY OpenServiceKey(const std::u16string& name)
{
    if (name.empty() || name.find(u'\\') != std::u16string::npos) return nullptr;
    const std::u16string path = std::u16string(kServicesKey) + u"\\" + name;
    HKEY key = nullptr;
    return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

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
    DWORD size = 0;
    DWORD type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {};
    if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return {};
    std::vector<BYTE> bytes(size);
    if (RegQueryValueExW(key, name, nullptr, &type, bytes.data(), &size) != ERROR_SUCCESS) return {};
    std::u16string text(size / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    if (type == REG_MULTI_SZ) {
        while (text.size() >= 2 && text[text.size() - 1] == 0 && text[text.size() - 2] == 0) text.pop_back();
        return text;  // the entries with their zeros, the last one's included
    }
    while (!text.empty() && text.back() == 0) text.pop_back();
    return text;
}

bool ProcessIsGone(DWORD pid) { return pid != 0 && kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH; }

// The service's state: what its process reported, stopped before that or
// once the process is gone.
SERVICE_STATUS_PROCESS CurrentStatus(const std::u16string& name, HKEY key)
{
    SERVICE_STATUS_PROCESS status{};
    status.dwServiceType = ReadDword(key, u"Type", SERVICE_WIN32_OWN_PROCESS);
    status.dwCurrentState = SERVICE_STOPPED;
    const auto stored = platform::services::ReadStatus(name);
    if (!stored) return status;
    status = stored->status;
    if (status.dwCurrentState != SERVICE_STOPPED && ProcessIsGone(status.dwProcessId)) {
        status.dwCurrentState = SERVICE_STOPPED;
        status.dwControlsAccepted = 0;
        status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
        status.dwProcessId = 0;
    }
    return status;
}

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

}  // namespace

namespace platform {

bool ReportServiceStatus(const std::u16string& serviceName, const SERVICE_STATUS_PROCESS& status)
{
    return services::WriteStatus(serviceName, status);
}

DWORD TakeServiceControl(const std::u16string& serviceName) { return services::TakeControl(serviceName); }

}  // namespace platform

SC_HANDLE OpenSCManagerW(LPCWSTR machineName, LPCWSTR databaseName, DWORD desiredAccess)
{
    DWORD injected = 0;
    if (platform::TakeInjectedFailure(platform::FailurePoint::OpenSCManager, injected)) {
        SetLastError(injected);
        return nullptr;
    }
    if (machineName != nullptr && machineName[0] != 0) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    if (databaseName != nullptr && !platform::EqualNoCase(databaseName, u"ServicesActive")) {
        SetLastError(ERROR_DATABASE_DOES_NOT_EXIST);
        return nullptr;
    }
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
    HKEY key = OpenServiceKey(name);
    if (key == nullptr) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return nullptr;
    }
    RegCloseKey(key);
    DWORD access = desiredAccess;
    if ((access & (GENERIC_ALL | MAXIMUM_ALLOWED)) != 0) access |= SERVICE_ALL_ACCESS;
    return Insert(ScObject{false, name, access});
}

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
    for (size_t i = 0; i < 5; ++i) needed += (texts[i].size() + (i == 2 ? 2 : 1)) * sizeof(WCHAR);
    *bytesNeeded = static_cast<DWORD>(needed);
    if (config == nullptr || bufferSize < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* at = reinterpret_cast<WCHAR*>(reinterpret_cast<BYTE*>(config) + sizeof(QUERY_SERVICE_CONFIGW));
    LPWSTR pointers[5];
    for (size_t i = 0; i < 5; ++i) {
        pointers[i] = at;
        std::memcpy(at, texts[i].data(), texts[i].size() * sizeof(WCHAR));
        at += texts[i].size();
        *at++ = 0;
        if (i == 2) *at++ = 0;
    }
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
    std::memcpy(buffer, &status, sizeof status);
    return TRUE;
}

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
    const DWORD needed = control == SERVICE_CONTROL_STOP ? SERVICE_STOP : SERVICE_INTERROGATE;
    ScObject object;
    if (!FindService(service, needed, object)) return FALSE;
    if (status == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE) {
        SetLastError(ERROR_INVALID_SERVICE_CONTROL);
        return FALSE;
    }
    HKEY key = OpenServiceKey(object.name);
    if (key == nullptr) {
        SetLastError(ERROR_SERVICE_DOES_NOT_EXIST);
        return FALSE;
    }
    const SERVICE_STATUS_PROCESS current = CurrentStatus(object.name, key);
    RegCloseKey(key);
    CopyStatus(current, *status);
    switch (current.dwCurrentState) {
    case SERVICE_STOPPED: SetLastError(ERROR_SERVICE_NOT_ACTIVE); return FALSE;
    case SERVICE_START_PENDING:
    case SERVICE_STOP_PENDING: SetLastError(ERROR_SERVICE_CANNOT_ACCEPT_CTRL); return FALSE;
    default: break;
    }
    if (control == SERVICE_CONTROL_INTERROGATE) return TRUE;
    if ((current.dwControlsAccepted & SERVICE_ACCEPT_STOP) == 0) {
        SetLastError(ERROR_INVALID_SERVICE_CONTROL);
        return FALSE;
    }
    if (!platform::services::PostControl(object.name, control)) {
        SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
        return FALSE;
    }
    return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE handle)
{
    ScTable& t = ServiceTable();
    std::lock_guard<std::mutex> lock(t.lock);
    if (t.objects.erase(reinterpret_cast<ULONG_PTR>(handle)) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL StartServiceW(SC_HANDLE, DWORD, LPCWSTR*)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}
