#pragma once

// Internal: the running state of every service of a system root
// (<root>/services.db), shared by the manager's callers and the services'
// own processes.
#include <optional>
#include <string>

#include "platform/services/service_manager.h"

namespace platform::services {

struct StoredStatus {
    SERVICE_STATUS_PROCESS status{};
    DWORD pendingControl = 0;
};

std::optional<StoredStatus> ReadStatus(const std::u16string& serviceName);
bool WriteStatus(const std::u16string& serviceName, const SERVICE_STATUS_PROCESS& status);
// Names the process of a service whose state was written before it started,
// leaving the rest of its state as it is.
bool SetProcessId(const std::u16string& serviceName, DWORD processId);
// Forgets the service's state (its service is gone).
bool RemoveStatus(const std::u16string& serviceName);
bool PostControl(const std::u16string& serviceName, DWORD control);
DWORD TakeControl(const std::u16string& serviceName);

// A service deleted while it ran is only marked (the value DeleteFlag of
// its key); once it reads stopped its key and state go. True when the
// service is gone (or never was).
bool RemoveServiceIfDeleted(const std::u16string& serviceName);

}  // namespace platform::services
