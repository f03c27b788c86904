#include "driver/session_hooks.h"

#include "platform/sync/sync.h"
#include "support/devices/device_online_event.h"
#include "support/diagnostics/diag_sink.h"

void StartDriverDiagnosticsSink() { StartDiagSink(u"Lumexa", u"J82"); }

void StopDriverDiagnosticsSink() { StopDiagSink(); }

// The HAL service's device-online event, opened for waiting only and tested
// without waiting: a missing or clear event means offline. The test does not
// change the event (it is manual-reset, owned by the service).
bool IsDeviceOnline(const std::u16string& devicePath)
{
    const auto name = support::DeviceOnlineEventName(devicePath);
    if (!name) return false;
    HANDLE event = OpenEventW(SYNCHRONIZE, FALSE, name->c_str());
    if (event == nullptr) return false;
    const bool online = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    CloseHandle(event);
    return online;
}
