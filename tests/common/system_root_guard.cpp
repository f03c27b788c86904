/*
 * Points J82_SYSROOT at a fresh temporary folder, then restores the old value, or unsets it if
 * there was none.
 */
#include "tests/common/system_root_guard.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace j82test {

SystemRootGuard::SystemRootGuard()
{
    if (const char* prev = std::getenv("J82_SYSROOT")) m_previous = prev;
    std::string pattern = (std::filesystem::temp_directory_path() / "j82-root-XXXXXX").string();
    // mkdtemp writes the final name into pattern, so m_path is copied afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a system root");
    m_path = pattern;
    setenv("J82_SYSROOT", m_path.c_str(), 1);
}

SystemRootGuard::~SystemRootGuard()
{
    if (m_previous) setenv("J82_SYSROOT", m_previous->c_str(), 1);
    else unsetenv("J82_SYSROOT");
    if (std::getenv("J82_KEEP_SYSROOT") == nullptr) {
        // A failed removal is ignored instead of throwing from the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
}

}  // namespace j82test
