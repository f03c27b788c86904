/*
 * Tests the root by using it: makes the folder and its parents when absent, then creates and
 * deletes a uniquely named file.
 */
#include "sim/system_root_check.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/base/system_root.h"

namespace sim {

std::string SystemRootProblem()
{
    const std::string root = platform::SystemRoot();
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        std::filesystem::create_directories(root, ec);
        if (ec || !std::filesystem::is_directory(root)) {
            return "the system root " + root + " cannot be made: " + (ec ? ec.message() : "not a folder");
        }
    }
    std::string probe = root + "/.j82-write-check-XXXXXX";
    // mkstemp writes the chosen name over the six X's in probe, so the unlink below removes the
    // very file made here.
    const int fd = mkstemp(probe.data());
    if (fd < 0) return "the system root " + root + " cannot be written: " + std::strerror(errno);
    close(fd);
    unlink(probe.c_str());
    return {};
}

}  // namespace sim
