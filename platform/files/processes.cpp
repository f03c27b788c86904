/*
 * Starts, opens, queries and ends processes behind Windows handles, using posix_spawn and signals.
 * StartProcess resolves the program, builds its arguments and environment, spawns the child and
 * hands its ProcessObject to a detached WatchChild thread, which records the exit code and wakes
 * the waiters. OpenProcess finds children by id in a shared map and uses a separate object type
 * for other processes. The map has its own lock; the changing state of a process object is read
 * and written under WaitLock.
 */
#include "platform/files/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/failure_injection.h"
#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/process_info.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/command_line.h"
#include "platform/files/environment.h"
#include "platform/files/environment_handoff.h"
#include "platform/files/foreign_process.h"
#include "platform/files/host_files.h"
#include "platform/files/module_paths.h"
#include "platform/files/process_object.h"
#include "platform/files/process_start.h"
#include "platform/sync/handle_table.h"

namespace {

using platform::files::ProcessMainThread;
using platform::files::ProcessObject;
using platform::sync::WaitLock;

// The entries are weak, so the map keeps no object alive. Handles and the watcher thread do that,
// which lets OpenProcess find a running child even after its starter has closed both handles.
struct Children {
    // Guards the children by process id; held only to look one up, add or remove it.
    platform::Mutex lock;
    std::map<pid_t, std::weak_ptr<ProcessObject>> byPid J82_GUARDED_BY(lock);
};

// Never freed, so calls made while the program exits still find a valid lock and map.
Children& TheChildren()
{
    static auto* children = new Children();
    return *children;
}

// Id 0 marks the object as this process; callers test IsSelf before they use the id.
std::shared_ptr<ProcessObject> SelfProcess()
{
    static auto* self = new std::shared_ptr<ProcessObject>(std::make_shared<ProcessObject>(0));
    return *self;
}

std::shared_ptr<ProcessObject> ProcessOf(HANDLE handle)
{
    if (handle == platform::sync::CurrentProcessPseudoHandle()) return SelfProcess();
    return platform::sync::ObjectAs<ProcessObject>(handle);
}

// Waits for the child's end without reaping it first, so that a kill from
// TerminateProcess can never reach a recycled process id.
void WatchChild(std::shared_ptr<ProcessObject> process)
{
    const pid_t pid = process->Pid();
    siginfo_t info{};
    int rc;
    do {
        // WNOWAIT leaves the ended child unreaped, so its id stays taken until the waitpid below.
        rc = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    // Reaping and End share one hold of the lock that TerminateProcess keeps from its Ended test
    // to its kill, so a kill comes either before the reaping or not at all.
    platform::MutexLock lock(WaitLock());
    // Stays 1 when the wait fails and the real status is unknown.
    DWORD exitCode = 1;
    if (rc == 0) {
        // A normal exit is tested first, so a child that exited before the kill took effect keeps
        // its own code. A child killed by TerminateProcess with code 7 reports 7; one that died of
        // signal 11 reports 128 + 11 = 139.
        if (info.si_code == CLD_EXITED) {
            exitCode = static_cast<DWORD>(info.si_status);
        } else if (process->Terminated() && info.si_status == SIGKILL) {
            exitCode = process->TerminationCode();
        } else {
            exitCode = 128 + static_cast<DWORD>(info.si_status);
        }
        int status = 0;
        waitpid(pid, &status, 0);
    }
    process->End(exitCode);
}

bool IsBlockEnd(const WCHAR* p) { return p[0] == 0; }

// "NAME=value" entries of a caller's environment block.
std::vector<std::pair<std::u16string, std::u16string>> EntriesOfBlock(const void* block, bool unicode)
{
    std::vector<std::pair<std::u16string, std::u16string>> out;
    auto add = [&out](const std::u16string& entry) {
        // The search starts at 1 because a leading equals sign is no separator; such entries, like
        // the per-drive folders "=C:=C:\dir", are dropped. "A=b=c" gives the name A and the value
        // b=c.
        const size_t eq = entry.find(u'=', 1);
        if (entry.empty() || entry[0] == u'=' || eq == std::u16string::npos) return;
        out.emplace_back(entry.substr(0, eq), entry.substr(eq + 1));
    };
    if (unicode) {
        // Each entry ends in a zero and an empty entry ends the block, hence the step of length
        // plus one.
        for (const auto* p = static_cast<const WCHAR*>(block); !IsBlockEnd(p);) {
            const size_t n = platform::WideLength(p);
            add(std::u16string(p, n));
            p += n + 1;
        }
    } else {
        for (const auto* p = static_cast<const char*>(block); *p != 0;) {
            const std::string entry(p);
            add(platform::Utf8ToUtf16(entry));
            p += entry.size() + 1;
        }
    }
    return out;
}

std::string FindProgram(LPCWSTR applicationName, const std::u16string& firstArgument)
{
    using namespace platform::files;
    const std::u16string name = applicationName != nullptr ? std::u16string(applicationName) : firstArgument;
    if (name.empty()) return {};
    // Only a bare name from the command line is searched for; an applicationName is resolved as a
    // path even when it has no folder.
    if (applicationName == nullptr && IsBareName(name)) {
        return SearchFile(ProgramFileVariants(platform::Utf16ToUtf8(name)), nullptr, true);
    }
    const std::string host = HostPathOnDrive(name);
    for (const std::string& variant : ProgramFileVariants(HostFileNameOf(host))) {
        const std::string entry = FindEntryNoCase(HostFolderOf(host), variant);
        // The path is built from the entry found in the folder, not from the variant asked for,
        // since their case may differ. A folder of that name does not count as a program.
        if (!entry.empty() && HostIsFile(HostFolderOf(host) + "/" + entry)) return HostFolderOf(host) + "/" + entry;
    }
    return {};
}

// The pointers lead into the given strings, which must stay unchanged and alive until the spawn
// has returned. The closing null is the end mark posix_spawn expects.
std::vector<char*> PointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (auto& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// posix_spawn with the child's folder, no inherited descriptors beyond the
// standard three, and default signal handling. A detached child has no
// console: it reads nothing and its output goes nowhere, so a pipe of its
// starter's output does not stay open while it runs; its standard error
// stays, so that a runtime's or sanitizer's report still reaches a person.
int Spawn(const std::string& program, const std::string& folder, std::vector<std::string>& argv,
          std::vector<std::string>& envp, bool detached, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (detached) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    // File actions run in the order they were added, so this comes after the opens of 0 and 1.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    // A blocked signal or an ignored SIGPIPE would otherwise pass from the starter into the new
    // program.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // Without these flags posix_spawn ignores the mask and the default set given above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char*> argPointers = PointersTo(argv);
    std::vector<char*> envPointers = PointersTo(envp);
    // The error number is the return value, not errno; pid is meaningful only when it is 0.
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argPointers.data(), envPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

}  // namespace

namespace {

BOOL StartProcess(LPCWSTR applicationName, LPWSTR commandLine, DWORD creationFlags, LPVOID environment,
                  LPCWSTR currentDirectory, LPPROCESS_INFORMATION processInformation,
                  const std::vector<std::string>& handoff)
{
    using namespace platform::files;
    const bool hasLine = commandLine != nullptr && commandLine[0] != 0;
    if ((applicationName == nullptr && !hasLine) || processInformation == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Without a command line the quoted application name becomes the whole line, so a path with
    // blanks stays one argument.
    const std::u16string line = hasLine ? std::u16string(commandLine) : platform::QuoteArgument(applicationName);
    const std::vector<std::u16string> arguments = platform::SplitCommandLine(line);
    const std::string program = FindProgram(applicationName, arguments.front());
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string folder;
    if (currentDirectory != nullptr && currentDirectory[0] != 0) {
        folder = HostPathOnDrive(currentDirectory);
        // Checked before the start because a failed folder change in the child would come back as
        // a plain spawn error, with ENOENT reported as a missing program.
        if (!HostIsDirectory(folder)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
    }
    const auto variables = environment != nullptr
                               ? EntriesOfBlock(environment, (creationFlags & CREATE_UNICODE_ENVIRONMENT) != 0)
                               : platform::EnvironmentEntries();
    std::vector<std::string> envp = ChildEnvironment(variables, line);
    // Added after ChildEnvironment has done its work, so these variables are not among the ones it
    // is given.
    envp.insert(envp.end(), handoff.begin(), handoff.end());
    std::vector<std::string> argv;
    for (const auto& a : arguments) argv.push_back(platform::Utf16ToUtf8(a));

    pid_t pid = 0;
    Children& children = TheChildren();
    std::shared_ptr<ProcessObject> process;
    {
        // Held across the start so the watcher never sees an unknown child.
        platform::MutexLock lock(children.lock);
        const int rc = Spawn(program, folder, argv, envp, (creationFlags & DETACHED_PROCESS) != 0, pid);
        if (rc != 0) {
            SetLastError(rc == ENOENT ? ERROR_FILE_NOT_FOUND : Win32ErrorOfErrno(rc));
            return FALSE;
        }
        // An OpenProcess for the new id waits on the lock until the entry below exists.
        process = std::make_shared<ProcessObject>(pid);
        // Drops entries whose objects are gone, so the map does not grow with each process ever
        // started.
        for (auto it = children.byPid.begin(); it != children.byPid.end();) {
            it = it->second.expired() ? children.byPid.erase(it) : std::next(it);
        }
        // Replaces an older entry if the host has reused the id while a handle to the ended
        // process is still open.
        children.byPid[pid] = process;
    }
    try {
        // The thread's copy of the pointer keeps the object alive until the end is recorded,
        // whatever happens to the handles.
        std::thread(WatchChild, process).detach();
    } catch (...) {
        // Without a watcher the process still runs; it is never seen to end.
    }
    processInformation->hProcess = platform::sync::InsertHandle(process);
    // Both handles lead to the same ProcessObject, so a wait on either finishes when the process
    // ends. The caller has to close each of them.
    processInformation->hThread = platform::sync::InsertHandle(std::make_shared<ProcessMainThread>(process));
    processInformation->dwProcessId = static_cast<DWORD>(pid);
    processInformation->dwThreadId = static_cast<DWORD>(pid);
    return TRUE;
}

}  // namespace

namespace platform::files {

BOOL CreateProcessWithHandoff(LPWSTR commandLine, const std::vector<std::string>& handoff,
                              LPPROCESS_INFORMATION processInformation, DWORD creationFlags)
{
    // The null environment and folder give the child this process's own variables and current
    // folder.
    return StartProcess(nullptr, commandLine, creationFlags, nullptr, nullptr, processInformation, handoff);
}

}  // namespace platform::files

BOOL CreateProcessW(LPCWSTR applicationName, LPWSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL,
                    DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory, LPSTARTUPINFOW,
                    LPPROCESS_INFORMATION processInformation)
{
    return StartProcess(applicationName, commandLine, creationFlags, environment, currentDirectory, processInformation,
                        {});
}

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode)
{
    auto object = ProcessOf(process);
    if (!object || exitCode == nullptr) {
        SetLastError(object ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    platform::MutexLock lock(WaitLock());
    // Brings a process without a watcher up to date; otherwise an ended one could still be
    // reported as STILL_ACTIVE.
    object->Refresh();
    *exitCode = object->ExitCode();
    return TRUE;
}

DWORD GetProcessId(HANDLE process)
{
    auto object = ProcessOf(process);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    platform::MutexLock lock(WaitLock());
    // This process is stored with id 0, so its real id has to be asked for.
    return object->IsSelf() ? GetCurrentProcessId() : static_cast<DWORD>(object->Pid());
}

HANDLE OpenProcess(DWORD desiredAccess, BOOL, DWORD processId)
{
    DWORD injected = 0;
    if (platform::TakeInjectedFailure(platform::FailurePoint::OpenProcess, injected)) {
        SetLastError(injected);
        return nullptr;
    }
    if (processId == GetCurrentProcessId()) return platform::sync::InsertHandle(SelfProcess());
    std::shared_ptr<ProcessObject> process;
    {
        Children& children = TheChildren();
        platform::MutexLock lock(children.lock);
        auto it = children.byPid.find(static_cast<pid_t>(processId));
        // Gives null when the last owner has already let go of the object; the search then goes on
        // below.
        if (it != children.byPid.end()) process = it->second.lock();
    }
    if (process) return platform::sync::InsertHandle(process);
    // Another process of the system root: the handle has the rights asked for.
    const auto pid = static_cast<pid_t>(processId);
    // Id 0 is kept out because it marks this process in a ProcessObject, and larger values because
    // they would turn negative as pid_t.
    if (processId != 0 && processId <= 0x7FFFFFFFu && platform::files::BelongsToSystemRoot(pid)) {
        auto foreign = platform::files::ForeignProcessObject::Open(pid);
        if (foreign) return platform::sync::InsertHandle(foreign, desiredAccess);
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode)
{
    DWORD injected = 0;
    if (platform::TakeInjectedFailure(platform::FailurePoint::TerminateProcess, injected)) {
        SetLastError(injected);
        return FALSE;
    }
    auto object = ProcessOf(process);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    DWORD access = 0;
    // The pseudo handle keeps access 0; it is refused below in either case, as it stands for this
    // process.
    if (process != platform::sync::CurrentProcessPseudoHandle()) platform::sync::ObjectOf(process, &access);
    platform::MutexLock lock(WaitLock());
    // Must come before the Ended test, which would otherwise use an old state for a process
    // without a watcher.
    object->Refresh();
    if (object->IsSelf() || object->Ended() || (access & PROCESS_TERMINATE) == 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Recorded under the same lock as the kill, so WatchChild finds the code when it translates
    // SIGKILL.
    object->SetTerminationCode(exitCode);
    auto foreign = std::dynamic_pointer_cast<platform::files::ForeignProcessObject>(object);
    if (foreign ? !foreign->Kill() : kill(object->Pid(), SIGKILL) != 0) {
        SetLastError(platform::files::Win32ErrorOfErrno(errno));
        return FALSE;
    }
    // Success means that the kill was sent. The process may still be running for a moment, so a
    // caller that needs its end waits on the handle.
    return TRUE;
}
