// The service's side of the service manager: the dispatcher that a service
// program hands its main thread to, the handler registration and the status
// reports. One service per process.
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/command_line.h"
#include "platform/files/environment_handoff.h"
#include "platform/services/service_control_channel.h"
#include "platform/services/service_dispatch_names.h"
#include "platform/services/service_manager.h"
#include "platform/services/service_status_store.h"

namespace {

using platform::services::ControlEndpoint;
using platform::services::ControlRequest;

// How long the dispatcher waits for ServiceMain after the service reported
// itself stopped, before it returns without it.
constexpr DWORD kServiceMainEndTimeoutMs = 30000;

const auto kStatusHandle = reinterpret_cast<SERVICE_STATUS_HANDLE>(static_cast<ULONG_PTR>(0x5E7C));

struct Dispatcher {
    // Guards the dispatcher's state: the service's name, its handlers and the flags of its run; a handler is called
    // without it.
    platform::Mutex lock;
    bool started J82_GUARDED_BY(lock) = false;  // the one dispatcher of the process runs
    std::u16string name J82_GUARDED_BY(lock);
    LPHANDLER_FUNCTION_EX handlerEx J82_GUARDED_BY(lock) = nullptr;
    LPHANDLER_FUNCTION handler J82_GUARDED_BY(lock) = nullptr;
    void* context J82_GUARDED_BY(lock) = nullptr;
    bool stopped J82_GUARDED_BY(lock) = false;
    bool mainReturned J82_GUARDED_BY(lock) = false;
    int wake J82_GUARDED_BY(lock) = -1;  // eventfd the dispatcher's thread sleeps on

    void Wake() J82_REQUIRES(lock)
    {
        const std::uint64_t one = 1;
        if (wake >= 0) [[maybe_unused]]
            auto n = write(wake, &one, sizeof one);
    }
};

Dispatcher& TheDispatcher()
{
    static auto* dispatcher = new Dispatcher();
    return *dispatcher;
}

// The service's name and start arguments the service manager handed over,
// taken once: a second dispatcher in the process, or a program started in
// any other way, finds nothing.
bool TakeServiceStart(std::u16string& name, std::vector<std::u16string>& arguments)
{
    // Serialises taking the service start handed in the environment (read
    // once, then removed).
    static platform::Mutex lock;
    platform::MutexLock guard(lock);
    const char* handed = std::getenv(platform::files::kServiceStartVariable);
    if (handed == nullptr || *handed == 0) return false;
    const std::u16string text = platform::Utf8ToUtf16(handed);
    unsetenv(platform::files::kServiceStartVariable);
    const size_t tab = text.find(u'\t');
    name = text.substr(0, tab);
    if (name.empty()) return false;
    if (tab != std::u16string::npos && tab + 1 < text.size())
        arguments = platform::SplitCommandLine(text.substr(tab + 1));
    return true;
}

SERVICE_STATUS_PROCESS StoredStatusOrStopped(const std::u16string& name)
{
    const auto stored = platform::services::ReadStatus(name);
    SERVICE_STATUS_PROCESS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = SERVICE_STOPPED;
    return stored ? stored->status : status;
}

DWORD RunServiceHandler(Dispatcher& d, ControlRequest& request)
{
    LPHANDLER_FUNCTION_EX handlerEx;
    LPHANDLER_FUNCTION handler;
    void* context;
    {
        platform::MutexLock guard(d.lock);
        handlerEx = d.handlerEx;
        handler = d.handler;
        context = d.context;
    }
    // A device event's record states its own size: one that claims more
    // than arrived is not handed on.
    if (request.control == SERVICE_CONTROL_DEVICEEVENT && !request.eventData.empty()) {
        const auto& bytes = request.eventData;
        const DWORD claimed = bytes.size() < 12 ? 0xFFFFFFFFu
                                                : static_cast<DWORD>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
                                                      static_cast<DWORD>(bytes[3]) << 24;
        if (claimed < 12 || claimed > bytes.size()) request.eventData.clear();
    }
    // The data is handed as the system hands it: aligned, null when empty.
    std::vector<std::uint64_t> aligned((request.eventData.size() + 7) / 8);
    if (!request.eventData.empty()) std::memcpy(aligned.data(), request.eventData.data(), request.eventData.size());
    void* data = request.eventData.empty() ? nullptr : aligned.data();
    if (handlerEx != nullptr) return handlerEx(request.control, request.eventType, data, context);
    if (handler != nullptr) {
        // A plain handler takes only what such handlers were written for.
        if (request.control > SERVICE_CONTROL_NETBINDDISABLE && request.control < 128)
            return ERROR_CALL_NOT_IMPLEMENTED;
        handler(request.control);
        return NO_ERROR;
    }
    return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
}

}  // namespace

BOOL StartServiceCtrlDispatcherW(const SERVICE_TABLE_ENTRYW* serviceTable)
{
    if (serviceTable == nullptr || serviceTable[0].lpServiceProc == nullptr) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    Dispatcher& d = TheDispatcher();
    {
        platform::MutexLock guard(d.lock);
        if (d.started) {
            SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
            return FALSE;
        }
    }
    std::u16string name;
    std::vector<std::u16string> arguments;
    if (!TakeServiceStart(name, arguments)) {
        SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return FALSE;
    }
    auto endpoint = ControlEndpoint::Listen(name);
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (!endpoint || wake < 0) {
        if (wake >= 0) close(wake);
        SetLastError(ERROR_FAILED_SERVICE_CONTROLLER_CONNECT);
        return FALSE;
    }
    {
        platform::MutexLock guard(d.lock);
        d.started = true;
        d.name = name;
        d.wake = wake;
    }

    // ServiceMain's arguments: the service's name, then the start arguments;
    // they live as long as the thread, which may outlive this call.
    struct MainArguments {
        std::vector<std::u16string> texts;
        std::vector<LPWSTR> argv;
    };
    auto main = std::make_shared<MainArguments>();
    main->texts.push_back(name);
    main->texts.insert(main->texts.end(), arguments.begin(), arguments.end());
    for (auto& t : main->texts) main->argv.push_back(t.data());
    main->argv.push_back(nullptr);
    const LPSERVICE_MAIN_FUNCTIONW serviceMain = serviceTable[0].lpServiceProc;
    std::thread mainThread;
    try {
        mainThread = std::thread([main, serviceMain, &d] {
            serviceMain(static_cast<DWORD>(main->texts.size()), main->argv.data());
            platform::MutexLock guard(d.lock);
            d.mainReturned = true;
            d.Wake();
        });
    } catch (...) {
        platform::MutexLock guard(d.lock);
        d.wake = -1;
        close(wake);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }

    // This thread is the control thread: it serves one control at a time
    // until the service is stopped.
    std::chrono::steady_clock::time_point stoppedAt{};
    for (;;) {
        bool stopped;
        bool mainReturned;
        bool handlerRegistered;
        {
            platform::MutexLock guard(d.lock);
            stopped = d.stopped;
            mainReturned = d.mainReturned;
            handlerRegistered = d.handlerEx != nullptr || d.handler != nullptr;
        }
        if (mainReturned && !stopped && !handlerRegistered) {
            // Nothing can reach the service any more.
            SERVICE_STATUS_PROCESS status = StoredStatusOrStopped(name);
            status.dwCurrentState = SERVICE_STOPPED;
            status.dwControlsAccepted = 0;
            status.dwWin32ExitCode = ERROR_PROCESS_ABORTED;
            status.dwProcessId = GetCurrentProcessId();
            platform::services::WriteStatus(name, status);
            break;
        }
        if (stopped && mainReturned) break;
        if (stopped && stoppedAt == std::chrono::steady_clock::time_point{}) {
            stoppedAt = platform::DeadlineAfter(kServiceMainEndTimeoutMs);
        }
        int timeoutMs = -1;
        if (stopped) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(stoppedAt - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            timeoutMs = static_cast<int>(left.count()) + 1;
        }
        pollfd fds[2] = {{endpoint->Descriptor(), POLLIN, 0}, {wake, POLLIN, 0}};
        if (poll(fds, 2, timeoutMs) < 0) continue;
        if ((fds[1].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto n = read(wake, &count, sizeof count);
        }
        if ((fds[0].revents & POLLIN) != 0 && !stopped) {
            ControlRequest request;
            const int connection = endpoint->Accept(request);
            if (connection >= 0) ControlEndpoint::Answer(connection, RunServiceHandler(d, request));
        }
    }
    endpoint.reset();
    {
        platform::MutexLock guard(d.lock);
        d.wake = -1;
        close(wake);
    }
    if (mainThread.joinable()) {
        bool returned;
        {
            platform::MutexLock guard(d.lock);
            returned = d.mainReturned;
        }
        // A ServiceMain still running past the bound is left to the process's end.
        if (returned) mainThread.join();
        else mainThread.detach();
    }
    return TRUE;
}

namespace {

SERVICE_STATUS_HANDLE RegisterServiceHandler(LPHANDLER_FUNCTION_EX handlerEx, LPHANDLER_FUNCTION handler, void* context)
{
    Dispatcher& d = TheDispatcher();
    platform::MutexLock guard(d.lock);
    if (!d.started) {
        SetLastError(ERROR_SERVICE_NOT_IN_EXE);
        return nullptr;
    }
    if (handlerEx == nullptr && handler == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    d.handlerEx = handlerEx;
    d.handler = handler;
    d.context = context;
    return kStatusHandle;
}

}  // namespace

namespace platform::services {

std::optional<std::u16string> DispatchedServiceName(SERVICE_STATUS_HANDLE handle)
{
    Dispatcher& d = TheDispatcher();
    platform::MutexLock guard(d.lock);
    if (handle != kStatusHandle || !d.started) return std::nullopt;
    return d.name;
}

}  // namespace platform::services

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerExW(LPCWSTR, LPHANDLER_FUNCTION_EX handler, LPVOID context)
{
    return RegisterServiceHandler(handler, nullptr, context);
}

SERVICE_STATUS_HANDLE RegisterServiceCtrlHandlerW(LPCWSTR, LPHANDLER_FUNCTION handler)
{
    return RegisterServiceHandler(nullptr, handler, nullptr);
}

BOOL SetServiceStatus(SERVICE_STATUS_HANDLE statusHandle, LPSERVICE_STATUS status)
{
    Dispatcher& d = TheDispatcher();
    std::u16string name;
    {
        platform::MutexLock guard(d.lock);
        if (statusHandle != kStatusHandle || !d.started) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        name = d.name;
    }
    if (status == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (status->dwCurrentState < SERVICE_STOPPED || status->dwCurrentState > SERVICE_PAUSED) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    SERVICE_STATUS_PROCESS full{status->dwServiceType,
                                status->dwCurrentState,
                                status->dwControlsAccepted,
                                status->dwWin32ExitCode,
                                status->dwServiceSpecificExitCode,
                                status->dwCheckPoint,
                                status->dwWaitHint,
                                GetCurrentProcessId(),
                                0};
    if (full.dwCurrentState == SERVICE_STOPPED) full.dwControlsAccepted = 0;
    if (!platform::services::WriteStatus(name, full)) {
        SetLastError(ERROR_INVALID_DATA);
        return FALSE;
    }
    if (full.dwCurrentState == SERVICE_STOPPED) {
        // A service deleted while it ran goes now.
        platform::services::RemoveServiceIfDeleted(name);
        platform::MutexLock guard(d.lock);
        d.stopped = true;
        d.Wake();
    }
    return TRUE;
}
