#pragma once

// Internal: the service whose status handle this is, in the process that
// runs that service's dispatcher; nothing for another handle.
#include <optional>
#include <string>

#include "platform/services/service_manager.h"

namespace platform::services {

std::optional<std::u16string> DispatchedServiceName(SERVICE_STATUS_HANDLE handle);

}  // namespace platform::services
