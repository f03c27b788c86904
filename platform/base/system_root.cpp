#include "platform/base/system_root.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

std::string SystemRoot()
{
    std::string root;
    if (const char* env = std::getenv("J82_SYSROOT"); env != nullptr && *env != 0) {
        root = env;
    } else {
        const char* home = std::getenv("HOME");
        root = std::string(home != nullptr && *home != 0 ? home : "/tmp") + "/.local/state/j82";
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    return root;
}

}  // namespace platform
