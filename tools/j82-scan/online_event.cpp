/*
 * Keeps the named device-online event in existence and signalled while a HeldOnlineEvent lives.
 */
#include "tools/j82-scan/online_event.h"

#include "platform/base/system_messages.h"
#include "platform/security/security_descriptor.h"
#include "platform/sync/events.h"
#include "platform/sync/handles.h"
#include "support/devices/device_online_event.h"

namespace j82scan {

HeldOnlineEvent::~HeldOnlineEvent()
{
    // Closing does not reset the event; it goes away with the last handle to it, so it stays set
    // while another process holds one.
    if (m_event != nullptr) CloseHandle(m_event);
}

bool HeldOnlineEvent::Hold(const std::u16string& devicePath, std::string& error)
{
    const auto name = support::DeviceOnlineEventName(devicePath);
    if (!name) {
        error = "the device path names no scanner of this model";
        return false;
    }
    // Any process may open it, as the service's own event allows.
    SECURITY_DESCRIPTOR descriptor{};
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, nullptr, FALSE);
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.lpSecurityDescriptor = &descriptor;
    // Manual reset keeps the event set however many waits it satisfies. When the name already
    // exists, CreateEventW opens that event and ignores the initial state, hence the separate
    // SetEvent.
    m_event = CreateEventW(&attributes, TRUE, FALSE, name->c_str());
    if (m_event == nullptr || !SetEvent(m_event)) {
        error = "cannot create the device-online event: " + platform::DescribeSystemCode(GetLastError());
        return false;
    }
    return true;
}

}  // namespace j82scan
