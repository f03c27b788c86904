#include "platform/files/foreign_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/base/mutex.h"
#include "platform/base/system_root.h"
#include "platform/sync/kernel_object.h"

namespace platform::files {

namespace {

int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }

bool PidfdEnded(int pidfd)
{
    pollfd p{pidfd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// One thread for the process: it sleeps in epoll on the pidfds of the
// foreign processes someone waits for and marks each ended when its pidfd
// turns readable. It runs from the first such wait to the process's end.
class PidfdWatcher {
public:
    static PidfdWatcher& Instance()
    {
        static auto* watcher = new PidfdWatcher();
        return *watcher;
    }

    bool Watch(int pidfd, std::weak_ptr<ForeignProcessObject> object)
    {
        platform::MutexLock lock(m_lock);
        if (!Start()) return false;
        m_watched[pidfd] = std::move(object);
        epoll_event e{};
        e.events = EPOLLIN | EPOLLONESHOT;
        e.data.fd = pidfd;
        if (epoll_ctl(m_epoll, EPOLL_CTL_ADD, pidfd, &e) != 0) {
            m_watched.erase(pidfd);
            return false;
        }
        return true;
    }

    // Before the pidfd is closed.
    void Unwatch(int pidfd)
    {
        platform::MutexLock lock(m_lock);
        if (m_watched.erase(pidfd) != 0) epoll_ctl(m_epoll, EPOLL_CTL_DEL, pidfd, nullptr);
    }

private:
    bool Start() J82_REQUIRES(m_lock)
    {
        if (m_epoll >= 0) return true;
        m_epoll = epoll_create1(EPOLL_CLOEXEC);
        if (m_epoll < 0) return false;
        try {
            std::thread([this, epoll = m_epoll] { Run(epoll); }).detach();
        } catch (...) {
            close(m_epoll);
            m_epoll = -1;
            return false;
        }
        return true;
    }

    // The watcher thread: epoll is m_epoll, which never changes once the
    // thread runs.
    void Run(int epoll)
    {
        epoll_event events[16];
        for (;;) {
            const int n = epoll_wait(epoll, events, 16, -1);
            if (n < 0 && errno != EINTR) return;
            for (int i = 0; i < n; ++i) {
                std::shared_ptr<ForeignProcessObject> object;
                {
                    platform::MutexLock lock(m_lock);
                    auto it = m_watched.find(events[i].data.fd);
                    if (it == m_watched.end()) continue;
                    object = it->second.lock();
                    m_watched.erase(it);
                }
                if (!object) continue;
                platform::MutexLock waitLock(sync::WaitLock());
                object->Refresh();
                object->NotifyWaiters();
            }
        }
    }

    // Guards the watch set and its epoll descriptor; held only to add or take a process, not while waiting on the
    // descriptor.
    platform::Mutex m_lock;
    int m_epoll J82_GUARDED_BY(m_lock) = -1;
    std::map<int, std::weak_ptr<ForeignProcessObject>> m_watched J82_GUARDED_BY(m_lock);
};

}  // namespace

std::shared_ptr<ForeignProcessObject> ForeignProcessObject::Open(pid_t pid)
{
    const int pidfd = OpenPidfd(pid);
    if (pidfd < 0) return nullptr;
    if (PidfdEnded(pidfd)) {
        close(pidfd);
        return nullptr;
    }
    return std::shared_ptr<ForeignProcessObject>(new ForeignProcessObject(pid, pidfd));
}

ForeignProcessObject::~ForeignProcessObject()
{
    if (m_watched) PidfdWatcher::Instance().Unwatch(m_pidfd);
    close(m_pidfd);
}

bool ForeignProcessObject::CheckEnded() const
{
    if (Ended()) return true;
    if (!PidfdEnded(m_pidfd)) return false;
    // The exit status of a process this one did not start is not known: it
    // reads as the code TerminateProcess gave, else 0.
    auto* self = const_cast<ForeignProcessObject*>(this);
    self->End(Terminated() ? TerminationCode() : 0);
    return true;
}

bool ForeignProcessObject::IsSignalled() const { return CheckEnded(); }

void ForeignProcessObject::Refresh() { CheckEnded(); }

void ForeignProcessObject::Subscribe(sync::Waiter* waiter)
{
    ProcessObject::Subscribe(waiter);
    // An end that came after the waiter's last look makes the pidfd readable
    // at once: the watcher wakes the waiter once it sleeps.
    if (!m_watched && !Ended()) m_watched = PidfdWatcher::Instance().Watch(m_pidfd, weak_from_this());
}

bool ForeignProcessObject::Kill() { return syscall(SYS_pidfd_send_signal, m_pidfd, SIGKILL, nullptr, 0) == 0; }

bool BelongsToSystemRoot(pid_t pid)
{
    const std::string folder = "/proc/" + std::to_string(pid);
    std::ifstream in(folder + "/environ", std::ios::binary);
    if (!in) return false;
    const std::string block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first entry of a name is the one the process reads, as getenv does.
    std::optional<std::string> sysroot;
    std::optional<std::string> home;
    size_t start = 0;
    while (start < block.size()) {
        size_t end = block.find('\0', start);
        if (end == std::string::npos) end = block.size();
        const std::string_view entry(block.data() + start, end - start);
        if (!sysroot && entry.starts_with("J82_SYSROOT=")) sysroot = std::string(entry.substr(12));
        if (!home && entry.starts_with("HOME=")) home = std::string(entry.substr(5));
        start = end + 1;
    }
    // A relative root counts from the process's working folder.
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::read_symlink(folder + "/cwd", ec);
    const std::string root = SystemRootNamedBy(sysroot ? sysroot->c_str() : nullptr, home ? home->c_str() : nullptr,
                                               ec ? std::string() : cwd.string());
    return !root.empty() && root == SystemRoot();
}

}  // namespace platform::files
