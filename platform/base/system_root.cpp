/*
 * Turns environment values into one canonical path: RootSpelling picks the spelling, Canonical
 * resolves it. SystemRoot does so for this process and creates the folder; SystemRootNamedBy takes
 * the values as arguments and creates nothing.
 */
#include "platform/base/system_root.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

std::string RootSpelling(const char* sysroot, const char* home)
{
    // An empty variable counts as unset, here and for home.
    if (sysroot != nullptr && *sysroot != 0) return sysroot;
    std::string root = home != nullptr && *home != 0 ? home : "/tmp";
    root += "/.local/state/j82";
    return root;
}

// The canonical form of path, counted from folder when relative: the
// folders that exist with their links resolved, the rest as written.
std::string Canonical(const std::string& path, const std::string& folder)
{
    std::filesystem::path full(path);
    if (full.is_relative()) {
        if (folder.empty()) return {};
        full = std::filesystem::path(folder) / full;
    }
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(full, ec);
    // When links cannot be resolved, "." and ".." are still removed by text alone.
    if (ec) resolved = full.lexically_normal();
    std::string out = resolved.string();
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

}  // namespace

std::string SystemRoot()
{
    const std::string root = RootSpelling(std::getenv("J82_SYSROOT"), std::getenv("HOME"));
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    // Replaces the error of create_directories: a folder that could not be created still has its
    // path returned. From here ec tells only whether the working folder is known.
    const std::filesystem::path here = std::filesystem::current_path(ec);
    std::string canonical = Canonical(root, ec ? std::string("/") : here.string());
    return canonical.empty() ? root : canonical;
}

std::string SystemRootNamedBy(const char* sysroot, const char* home, const std::string& folder)
{
    return Canonical(RootSpelling(sysroot, home), folder);
}

}  // namespace platform
