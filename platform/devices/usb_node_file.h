#pragma once

// Internal: a host controller or hub opened by its device name
// ("\\.\HCDn", "\\.\" + a hub's name), answering the I/O controls of
// usb_hub_ioctl.h from the device tree's USB topology. Every call completes
// at once, also when it was asked overlapped.
#include <memory>
#include <string_view>

#include "platform/devices/usb_topology.h"
#include "platform/sync/kernel_object.h"

namespace platform::devices {

class UsbNodeObject : public sync::KernelObject {
public:
    // Null when the name is no controller or hub of the topology.
    static std::shared_ptr<UsbNodeObject> Open(std::u16string_view devicePath);

    BOOL Control(DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, DWORD* returned) const;

private:
    UsbNodeObject(bool controller, UsbHubAddress hub) : m_controller(controller), m_hub(std::move(hub)) {}
    bool m_controller;
    UsbHubAddress m_hub;  // the controller's root hub for a controller
};

}  // namespace platform::devices
