/*
 * Mounts a size-limited tmpfs that only the calling process's namespace sees.
 */
#include "tests/common/small_file_system.h"

#include <sched.h>
#include <sys/mount.h>

namespace j82test {

bool MountSmallFileSystem(const std::string& folder, std::size_t bytes)
{
    // A new namespace can still share mount events; MS_PRIVATE stops them reaching the parent.
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(bytes);
    return mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

}  // namespace j82test
