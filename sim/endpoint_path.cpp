/*
 * Checks device names and builds socket paths from them, creating the containing folder on the
 * way.
 */
#include "sim/endpoint_path.h"

#include <filesystem>
#include <system_error>

#include "platform/base/system_root.h"

namespace sim {

bool IsValidDeviceName(const std::string& name)
{
    // Refusing a leading dot also rules out "." and "..", and with no slash allowed below, the
    // name stays a single path component.
    if (name.empty() || name.size() > 64 || name.front() == '.') return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::string> EndpointPath(const std::string& deviceName)
{
    if (!IsValidDeviceName(deviceName)) return std::nullopt;
    const std::string folder = platform::SystemRoot() + "/devices";
    std::error_code ec;
    // A folder that already exists is not an error.
    std::filesystem::create_directories(folder, ec);
    return folder + "/" + deviceName + ".sock";
}

}  // namespace sim
