// Started by the named-object tests, in the system root of the test. Runs
// its arguments as a list of steps on named objects, by name:
//   create-event N manual|auto set|clear   open-event N ACCESS
//   create-semaphore N INITIAL MAX          open-semaphore N ACCESS
//   create-mapping N SIZE                   write-mapping N TEXT   read-mapping N TEXT
//   open-mapping N ACCESS
//   as-user RID         from now on the token's user is the machine's account RID
//   set N   reset N   release N COUNT   close N
//   wait N MS signalled|timeout   (MS on the scaled clock)
//   error CODE          the last error of the step before
//   sleep MS            scaled
//   console SESSION     expect-console SESSION     expect-own-session SESSION
//   abandon             ends at once, handles left open
//   die-holding-table-lock
// Each step but error starts with the last error 0. Exits 0 when every
// step did what it says, else 10 + the failing step's
// number (from 1), with a line on standard error.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/user_identity.h"
#include "platform/security/security_ids.h"
#include "platform/services/console_session.h"
#include "platform/services/tokens.h"
#include "platform/sync/named_table_layout.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

std::map<std::string, HANDLE> g_handles;

DWORD Number(const std::string& text) { return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 0)); }

std::u16string Wide(const std::string& text) { return platform::Widen(text); }

// Maps the root's table, takes its lock and ends without giving it back.
bool DieHoldingTableLock()
{
    const std::string path = platform::SystemRoot() + "/named-objects/table";
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    void* address = mmap(nullptr, sizeof(platform::sync::layout::Table), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) return false;
    auto* table = static_cast<platform::sync::layout::Table*>(address);
    if (pthread_mutex_lock(reinterpret_cast<pthread_mutex_t*>(table->header.lock)) != 0) return false;
    _exit(0);
}

bool MappingText(const std::string& name, const std::string& text, bool write)
{
    HANDLE mapping = OpenFileMappingW(write ? FILE_MAP_WRITE : FILE_MAP_READ, FALSE, Wide(name).c_str());
    if (mapping == nullptr) return false;
    auto* view = static_cast<char*>(MapViewOfFile(mapping, write ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0));
    bool ok = view != nullptr;
    if (ok && write) std::memcpy(view, text.c_str(), text.size() + 1);
    if (ok && !write) ok = std::strcmp(view, text.c_str()) == 0;
    if (view != nullptr) UnmapViewOfFile(view);
    CloseHandle(mapping);
    return ok;
}

// Runs the step at args[i], moving i past it; false when it failed.
bool Step(const std::vector<std::string>& args, size_t& i)
{
    const std::string& verb = args[i++];
    auto next = [&]() -> std::string { return i < args.size() ? args[i++] : std::string(); };
    if (verb == "create-event") {
        const std::string name = next();
        const bool manual = next() == "manual";
        const bool set = next() == "set";
        g_handles[name] = CreateEventW(nullptr, manual, set, Wide(name).c_str());
        return true;  // judged by the error step that follows
    }
    if (verb == "open-event" || verb == "open-semaphore") {
        const std::string name = next();
        const DWORD access = Number(next());
        g_handles[name] = verb == "open-event" ? OpenEventW(access, FALSE, Wide(name).c_str())
                                               : OpenSemaphoreW(access, FALSE, Wide(name).c_str());
        return true;  // judged by the error step that follows
    }
    if (verb == "create-semaphore") {
        const std::string name = next();
        const LONG initial = static_cast<LONG>(Number(next()));
        const LONG maximum = static_cast<LONG>(Number(next()));
        g_handles[name] = CreateSemaphoreW(nullptr, initial, maximum, Wide(name).c_str());
        return true;
    }
    if (verb == "create-mapping") {
        const std::string name = next();
        const DWORD size = Number(next());
        g_handles[name] =
            CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, Wide(name).c_str());
        return true;
    }
    if (verb == "open-mapping") {
        const std::string name = next();
        const DWORD access = Number(next());
        g_handles[name] = OpenFileMappingW(access, FALSE, Wide(name).c_str());
        return true;  // judged by the error step that follows
    }
    if (verb == "as-user") {
        DWORD parts[5];
        platform::CurrentUserSidParts(parts);
        parts[4] = Number(next());
        platform::SetTokenUserOverride(platform::SidBytes(SECURITY_NT_AUTHORITY, std::vector<DWORD>(parts, parts + 5)));
        return true;
    }
    if (verb == "write-mapping" || verb == "read-mapping") {
        const std::string name = next();
        return MappingText(name, next(), verb == "write-mapping");
    }
    if (verb == "set") return SetEvent(g_handles[next()]) != FALSE;
    if (verb == "reset") return ResetEvent(g_handles[next()]) != FALSE;
    if (verb == "release") {
        HANDLE h = g_handles[next()];
        return ReleaseSemaphore(h, static_cast<LONG>(Number(next())), nullptr) != FALSE;
    }
    if (verb == "close") return CloseHandle(g_handles[next()]) != FALSE;
    if (verb == "wait") {
        HANDLE h = g_handles[next()];
        const DWORD ms = Number(next());
        const DWORD expected = next() == "signalled" ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
        return WaitForSingleObject(h, ms) == expected;
    }
    if (verb == "error") return GetLastError() == Number(next());
    if (verb == "sleep") {
        Sleep(Number(next()));
        return true;
    }
    if (verb == "console") return platform::SetActiveConsoleSession(Number(next()));
    if (verb == "expect-console") return WTSGetActiveConsoleSessionId() == Number(next());
    if (verb == "expect-own-session") {
        DWORD session = 0;
        return ProcessIdToSessionId(GetCurrentProcessId(), &session) && session == Number(next());
    }
    if (verb == "abandon") _exit(0);
    if (verb == "die-holding-table-lock") return DieHoldingTableLock();
    std::fprintf(stderr, "j82-named-helper: unknown step %s\n", verb.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    size_t i = 0;
    for (int number = 1; i < args.size(); ++number) {
        const std::string verb = args[i];
        if (verb != "error") SetLastError(0);
        if (!Step(args, i)) {
            std::fprintf(stderr, "j82-named-helper: step %d (%s) failed, last error %u\n", number, verb.c_str(),
                         GetLastError());
            return 10 + number;
        }
    }
    return 0;
}
