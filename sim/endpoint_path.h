#pragma once

// Where simulated devices are served in a system root: the socket
// <root>/devices/<name>.sock, <root> being the system root (J82_SYSROOT, or
// $HOME/.local/state/j82). A device name is 1 to 64 characters of letters,
// digits, '-', '_' and '.', not beginning with '.'.
#include <optional>
#include <string>

namespace sim {

bool IsValidDeviceName(const std::string& name);

// The endpoint of the named device (its folder is created), or nullopt for
// an invalid name.
std::optional<std::string> EndpointPath(const std::string& deviceName);

}  // namespace sim
