#pragma once

// Internal: a process of the system root that this process did not start,
// opened by id. It is known by a pidfd, so the handle keeps naming the
// process it was opened for even when its id is later reused. Waits on it
// are woken by one watcher thread of the process that polls the pidfds of
// every waited-on foreign process.
#include <sys/types.h>

#include <memory>
#include <optional>

#include "platform/base/export.h"
#include "platform/files/process_object.h"

namespace platform::files {

class ForeignProcessObject : public ProcessObject, public std::enable_shared_from_this<ForeignProcessObject> {
public:
    // Null when the process does not exist (or ended already).
    static std::shared_ptr<ForeignProcessObject> Open(pid_t pid);
    ~ForeignProcessObject() override;

    // With the wait lock held.
    bool IsSignalled() const override;
    void Subscribe(sync::Waiter* waiter) override;
    void Refresh() override;

    // SIGKILL through the pidfd; false with errno set on failure.
    bool Kill();

private:
    ForeignProcessObject(pid_t pid, int pidfd) : ProcessObject(pid), m_pidfd(pidfd) {}
    // True once the pidfd reports the end; marks the object ended.
    bool CheckEnded() const;

    const int m_pidfd;
    bool m_watched = false;
};

// Whether pid is a process of this system root: one whose environment at
// its start names this root, by J82_SYSROOT or, when that is unset, by
// HOME, however it spells the path (every process the stand-in starts
// carries J82_SYSROOT; a program a user starts may carry only HOME).
J82_PLATFORM_API bool BelongsToSystemRoot(pid_t pid);

}  // namespace platform::files
