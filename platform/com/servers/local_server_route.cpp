// Local-server activation: a class whose server is a program of its own.
// The class's published endpoint is tried first; when nothing answers
// there the server is started and its class awaited, bounded: a class
// whose AppID (HKCR\CLSID\{...}\AppID -> HKCR\AppID\{...}) names a
// LocalService is started through the service manager, else the
// LocalServer32 command line is run with " -Embedding". One launch of a
// class at a time across the system root's processes, as the service
// control manager and COM do: an activation that finds no endpoint takes
// the class's launch lock, tries the endpoint again (the launch it waited
// for may have published it) and only then starts a server. A server that ends
// or never registers the class answers CO_E_SERVER_EXEC_FAILURE; one that
// cannot be started answers why (the service manager's or the loader's
// error).
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/com/class_object_routes.h"
#include "platform/com/guid_text.h"
#include "platform/com/marshal/connection.h"
#include "platform/com/marshal/endpoint.h"
#include "platform/com/marshal/interface_marshallers.h"
#include "platform/com/marshal/proxy_base.h"
#include "platform/com/marshal/socket_io.h"
#include "platform/files/file_system.h"
#include "platform/files/processes.h"
#include "platform/registry/registry.h"
#include "platform/services/service_manager.h"
#include "platform/sync/handles.h"
#include "platform/sync/waits.h"

namespace platform::com {

namespace {

using marshal::Connection;

// How long a started server has to register its class.
constexpr DWORD kServerStartTimeoutMs = 30000;
// How often the endpoint is tried meanwhile.
constexpr DWORD kServerPollMs = 10;
constexpr DWORD kErrorServiceAlreadyRunning = 1056;

// A string value of a key under HKCR (valueName null: the default value).
bool ReadClassesString(const std::u16string& keyName, LPCWSTR valueName, std::u16string& text)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD size = 0;
    bool found = false;
    if (RegQueryValueExW(key, valueName, nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && size >= sizeof(WCHAR)) {
        std::vector<WCHAR> buffer(size / sizeof(WCHAR) + 1, 0);
        if (RegQueryValueExW(key, valueName, nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &size) ==
            ERROR_SUCCESS) {
            buffer[size / sizeof(WCHAR)] = 0;
            text.assign(buffer.data());
            found = !text.empty();
        }
    }
    RegCloseKey(key);
    return found;
}

// Asks the class's endpoint for the class object. S_FALSE when nothing
// answers there (no server runs, or a dead one left its file).
HRESULT ActivateAtEndpoint(REFCLSID clsid, REFIID iid, void** object)
{
    const int fd = marshal::ConnectTo(marshal::EndpointPath(clsid));
    if (fd < 0) return S_FALSE;
    std::shared_ptr<Connection> connection = Connection::Open(fd, Connection::Side::Client);
    marshal::ProxyCall call(*connection, marshal::kActivatorObject, 0);
    call.Args().Guid(clsid);
    call.Args().Guid(iid);
    HRESULT hr = call.Invoke();
    if (SUCCEEDED(hr)) {
        hr = call.Result();
        void* found = nullptr;
        if (SUCCEEDED(hr) && !connection->ReadObject(call.Results(), iid, &found)) {
            hr = call.Refuse();
        } else if (!call.Finished()) {
            if (found != nullptr) static_cast<IUnknown*>(found)->Release();
            hr = call.Refuse();
        } else if (SUCCEEDED(hr) && found == nullptr) {
            hr = E_NOINTERFACE;
        } else {
            *object = found;
        }
    }
    connection->CloseIfUnused();
    // A server on its way out: the next try starts a new one.
    if (hr == CO_E_SERVER_STOPPING || hr == RPC_E_DISCONNECTED) return S_FALSE;
    return hr;
}

// The command line with its program quoted: a LocalServer32 value with
// spaces in an unquoted path names the longest prefix that is a file, as
// Windows reads it.
std::u16string QuotedCommandLine(const std::u16string& value)
{
    if (value.empty() || value[0] == u'"') return value;
    for (size_t at = value.find(u' '); at != std::u16string::npos; at = value.find(u' ', at + 1)) {
        const std::u16string program = value.substr(0, at);
        const DWORD attributes = GetFileAttributesW(program.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return u"\"" + program + u"\"" + value.substr(at);
        }
    }
    return u"\"" + value + u"\"";
}

// Started server: a process to watch, or a service to ask.
struct StartedServer {
    HANDLE process = nullptr;
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = nullptr;

    ~StartedServer()
    {
        if (process != nullptr) CloseHandle(process);
        if (service != nullptr) CloseServiceHandle(service);
        if (manager != nullptr) CloseServiceHandle(manager);
    }

    // The server went away without registering.
    bool Ended() const
    {
        if (process != nullptr) return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        SERVICE_STATUS status{};
        return service != nullptr && QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED;
    }

    // Waits a poll interval, or less when the process ends.
    void Pause() const
    {
        if (process != nullptr) WaitForSingleObject(process, kServerPollMs);
        else Sleep(kServerPollMs);
    }
};

// The class's launch lock: an advisory lock on a file beside its endpoint,
// which the system lets go when its holder ends, however it ends.
class LaunchLock {
public:
    // Waits for the lock until the deadline; Held() says whether it came.
    LaunchLock(REFCLSID clsid, std::chrono::steady_clock::time_point deadline)
    {
        const std::string path = marshal::EndpointPath(clsid) + ".launch";
        m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) return;
        while (flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return;
            if (std::chrono::steady_clock::now() >= deadline) return;
            Sleep(kServerPollMs);
        }
        m_held = true;
    }
    ~LaunchLock()
    {
        if (m_fd < 0) return;
        if (m_held) flock(m_fd, LOCK_UN);
        close(m_fd);
    }
    LaunchLock(const LaunchLock&) = delete;
    LaunchLock& operator=(const LaunchLock&) = delete;

    bool Held() const { return m_held; }

private:
    int m_fd = -1;
    bool m_held = false;
};

HRESULT StartService(const std::u16string& name, StartedServer& started)
{
    started.manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (started.manager == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    started.service = OpenServiceW(started.manager, name.c_str(), SERVICE_START | SERVICE_QUERY_STATUS);
    if (started.service == nullptr) return HRESULT_FROM_WIN32(GetLastError());
    if (!StartServiceW(started.service, 0, nullptr)) {
        const DWORD error = GetLastError();
        if (error != kErrorServiceAlreadyRunning) return HRESULT_FROM_WIN32(error);
    }
    return S_OK;
}

HRESULT StartProgram(const std::u16string& localServer, StartedServer& started)
{
    std::u16string line = QuotedCommandLine(localServer) + u" -Embedding";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    // COM starts a server on its own, not as a child of the client's
    // console: the server has none.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &startup,
                        &info)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    started.process = info.hProcess;
    return S_OK;
}

}  // namespace

HRESULT LocalServerClassObject(REFCLSID clsid, DWORD, REFIID iid, void** object)
{
    *object = nullptr;
    if (marshal::FindMarshaller(iid) == nullptr) return E_NOINTERFACE;
    HRESULT hr = ActivateAtEndpoint(clsid, iid, object);
    if (hr != S_FALSE) return hr;

    const std::u16string classKey = u"CLSID\\" + GuidText(clsid);
    std::u16string appId;
    std::u16string service;
    std::u16string localServer;
    const bool asService = ReadClassesString(classKey, u"AppID", appId) &&
                           ReadClassesString(u"AppID\\" + appId, u"LocalService", service);
    if (!asService && !ReadClassesString(classKey + u"\\LocalServer32", nullptr, localServer)) {
        return REGDB_E_CLASSNOTREG;
    }
    const auto deadline = DeadlineAfter(kServerStartTimeoutMs);
    const LaunchLock launch(clsid, deadline);
    if (!launch.Held()) return CO_E_SERVER_EXEC_FAILURE;
    hr = ActivateAtEndpoint(clsid, iid, object);
    if (hr != S_FALSE) return hr;
    StartedServer started;
    hr = asService ? StartService(service, started) : StartProgram(localServer, started);
    if (FAILED(hr)) return hr;

    for (;;) {
        hr = ActivateAtEndpoint(clsid, iid, object);
        if (hr != S_FALSE) return hr;
        if (started.Ended() || std::chrono::steady_clock::now() >= deadline) return CO_E_SERVER_EXEC_FAILURE;
        started.Pause();
    }
}

}  // namespace platform::com
