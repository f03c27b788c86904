#pragma once

// A fresh, empty system root for the life of the guard (J82_SYSROOT points at
// it); the previous value comes back afterwards. J82_KEEP_SYSROOT keeps the
// folder for inspection.
#include <optional>
#include <string>

namespace j82test {

class SystemRootGuard {
public:
    SystemRootGuard();
    ~SystemRootGuard();
    const std::string& Path() const { return m_path; }

    SystemRootGuard(const SystemRootGuard&) = delete;
    SystemRootGuard& operator=(const SystemRootGuard&) = delete;

private:
    std::string m_path;
    std::optional<std::string> m_previous;
};

}  // namespace j82test
