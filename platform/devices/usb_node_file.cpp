/*
 * Opens a USB host controller or hub by device path and answers its I/O controls by writing packed
 * records into the caller's buffer. Open fixes the role and the hub address; Control branches on
 * the role first, then on the code, and for most hub requests looks up one port in the topology.
 * No answer is kept between calls, so a device placed or removed in the meantime shows in the next
 * request. Failures pass through FailUsb, after the returned byte count has been set to zero.
 */
#include "platform/devices/usb_node_file.h"

#include <algorithm>
#include <cstring>

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"
#include "platform/devices/usb_hub_ioctl.h"

namespace platform::devices {

namespace {

namespace L = usb_layout;

constexpr WORD kHubVendor = 0x05E3;
constexpr WORD kHubProduct = 0x0608;
constexpr BYTE kSerialIndex = 3;
constexpr BYTE kStringDescriptor = 3;
constexpr BYTE kDeviceDescriptor = 1;

// Written byte by byte because record fields may sit at odd offsets, such as kDeviceAddress at 25.
void Put16(BYTE* at, WORD value)
{
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}

void Put32(BYTE* at, DWORD value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD Get32(const BYTE* at)
{
    // The top byte is widened to DWORD before the shift; as a promoted int, a value of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<DWORD>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<DWORD>(at[3]) << 24;
}

WORD Get16(const BYTE* at) { return static_cast<WORD>(at[0] | at[1] << 8); }

BOOL FailUsb(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// A record of a fixed part and a name: ActualLength at lengthAt, the name
// from nameAt as far as the buffer holds it, always ended with a zero.
BOOL AnswerName(const std::u16string& name, size_t lengthAt, size_t nameAt, BYTE* out, DWORD outSize, DWORD* returned)
{
    // The full record size, reported even when the name is cut: 10 units at nameAt 8 give 8 + 11 *
    // 2 = 30. A caller can read it from a short answer and ask again with enough room.
    const size_t whole = nameAt + (name.size() + 1) * 2;
    Put32(out + lengthAt, static_cast<DWORD>(whole));
    // Callers have checked that outSize holds the fixed part and one unit, so room is at least 1
    // and room - 1 cannot wrap. With outSize 15 and nameAt 8, room is 3: two units of the name and
    // the zero.
    const size_t room = (outSize - nameAt) / 2;  // units that fit, the zero included
    const size_t copied = std::min(name.size(), room - 1);
    for (size_t i = 0; i < copied; ++i) Put16(out + nameAt + 2 * i, name[i]);
    Put16(out + nameAt + 2 * copied, 0);
    *returned = static_cast<DWORD>(std::min<size_t>(whole, outSize));
    return TRUE;
}

// Builds the 18 bytes from the port's contents. A hub gets the fixed hub ids, because UsbPortOf
// leaves vendor and product at zero for it.
std::vector<BYTE> DeviceDescriptorOf(const UsbPortContents& port)
{
    std::vector<BYTE> d(L::kDeviceDescriptorSize, 0);
    d[0] = static_cast<BYTE>(L::kDeviceDescriptorSize);
    d[1] = kDeviceDescriptor;
    // Versions are binary-coded decimal: 0x0200 is USB 2.0.
    Put16(&d[2], 0x0200);
    const bool hub = port.kind == UsbPortContents::Kind::Hub;
    d[4] = hub ? 0x09 : 0x00;
    d[7] = 64;
    Put16(&d[L::kDescriptorVendor], hub ? kHubVendor : port.vendorId);
    Put16(&d[L::kDescriptorProduct], hub ? kHubProduct : port.productId);
    Put16(&d[12], 0x0100);
    // Index 0 tells the host that there is no serial string. The condition must match the string
    // branch in Control, or the descriptor would announce a string that the request then refuses.
    d[L::kDescriptorSerialIndex] = hub || port.serialNumber.empty() ? 0 : kSerialIndex;
    d[17] = 1;
    return d;
}

}  // namespace

std::shared_ptr<UsbNodeObject> UsbNodeObject::Open(std::u16string_view devicePath)
{
    // At least one character must follow the four of the prefix.
    if (devicePath.size() < 5 || devicePath.substr(0, 4) != u"\\\\.\\") return nullptr;
    const std::u16string name(devicePath.substr(4));
    // A controller name has exactly one digit and its letters in one case. Other spellings, such
    // as "HCD10" or "Hcd0", go on to the hub lookup and match nothing there.
    if (name.size() == 4 && (name.substr(0, 3) == u"HCD" || name.substr(0, 3) == u"hcd") && name[3] >= u'0' &&
        name[3] <= u'9') {
        const int controller = name[3] - u'0';
        if (!UsbControllerExists(controller)) return nullptr;
        // The empty port list is the address of the root hub, whose name Control later returns.
        // The constructor is private, so make_shared cannot be used here.
        return std::shared_ptr<UsbNodeObject>(new UsbNodeObject(true, UsbHubAddress{controller, {}}));
    }
    const std::optional<UsbHubAddress> hub = FindUsbHub(name);
    if (!hub) return nullptr;
    return std::shared_ptr<UsbNodeObject>(new UsbNodeObject(false, *hub));
}

BOOL UsbNodeObject::Control(DWORD code, const BYTE* in, DWORD inSize, BYTE* out, DWORD outSize, DWORD* returned) const
{
    DWORD ignored = 0;
    if (returned == nullptr) returned = &ignored;
    *returned = 0;
    // The role must be tested before the code: the root hub name and node information controls
    // share the value 0x00220408, and only the opened object tells them apart.
    if (m_controller) {
        if (code != IOCTL_USB_GET_ROOT_HUB_NAME) return FailUsb(ERROR_INVALID_FUNCTION);
        if (out == nullptr || outSize < L::kRootHubNameRecord) return FailUsb(ERROR_INSUFFICIENT_BUFFER);
        return AnswerName(UsbHubName(m_hub), L::kRootHubNameLength, L::kRootHubName, out, outSize, returned);
    }
    if (code == IOCTL_USB_GET_NODE_INFORMATION) {
        if (out == nullptr || outSize < L::kNodeInformationRecord) return FailUsb(ERROR_INSUFFICIENT_BUFFER);
        // Zeroing also sets the node type to 0, a hub, and leaves the hub not bus-powered.
        std::memset(out, 0, L::kNodeInformationRecord);
        out[L::kHubDescriptorLength] = 9;
        out[L::kHubDescriptorType] = 0x29;
        out[L::kHubNumberOfPorts] = kUsbHubPorts;
        *returned = L::kNodeInformationRecord;
        return TRUE;
    }
    // Every other control names a port first.
    if (in == nullptr || inSize < 4) return FailUsb(ERROR_INVALID_PARAMETER);
    const DWORD index = Get32(in);
    // The range is checked on the full DWORD, before the cast to BYTE below; otherwise 257 would
    // pass as port 1.
    if (index < 1 || index > kUsbHubPorts) return FailUsb(ERROR_INVALID_PARAMETER);
    const UsbPortContents port = UsbPortOf(m_hub, static_cast<BYTE>(index));
    switch (code) {
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION:
    case IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX: {
        if (out == nullptr || outSize < L::kConnectionInformationRecord) return FailUsb(ERROR_INSUFFICIENT_BUFFER);
        // An empty port is still a success: its record holds just the index, and the zeros give
        // connection status 0.
        std::memset(out, 0, L::kConnectionInformationRecord);
        Put32(out + L::kConnectionIndex, index);
        if (port.kind != UsbPortContents::Kind::Empty) {
            const std::vector<BYTE> descriptor = DeviceDescriptorOf(port);
            std::memcpy(out + L::kDeviceDescriptor, descriptor.data(), descriptor.size());
            out[L::kCurrentConfiguration] = 1;
            out[L::kSpeed] = 2;
            out[L::kDeviceIsHub] = port.kind == UsbPortContents::Kind::Hub ? 1 : 0;
            // The address follows from the port number alone: ports 1 to 4 give 2 to 5.
            Put16(out + L::kDeviceAddress, static_cast<WORD>(index + 1));
            Put32(out + L::kConnectionStatus, 1);
        }
        *returned = L::kConnectionInformationRecord;
        return TRUE;
    }
    case IOCTL_USB_GET_NODE_CONNECTION_NAME:
    case IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME: {
        if (out == nullptr || outSize < L::kNameRecord) return FailUsb(ERROR_INSUFFICIENT_BUFFER);
        const bool hubName = code == IOCTL_USB_GET_NODE_CONNECTION_NAME;
        // A connection name exists only for a hub and a driver key name only for a device, so an
        // empty port fails both.
        if (hubName ? port.kind != UsbPortContents::Kind::Hub : port.kind != UsbPortContents::Kind::Device) {
            return FailUsb(ERROR_INVALID_PARAMETER);
        }
        Put32(out + L::kNameConnectionIndex, index);
        return AnswerName(hubName ? port.hubName : port.driverKeyName, L::kNameActualLength, L::kName, out, outSize,
                          returned);
    }
    case IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION: {
        // The input must hold the whole 12-byte request here, not just the port index checked
        // above.
        if (inSize < L::kRequestData || port.kind == UsbPortContents::Kind::Empty)
            return FailUsb(ERROR_INVALID_PARAMETER);
        const WORD value = Get16(in + L::kRequestValue);
        const WORD wanted = Get16(in + L::kRequestLength);
        std::vector<BYTE> descriptor;
        // The high byte is the descriptor type and the low byte its index: 0x0100 asks for the
        // device descriptor, 0x0303 for string 3.
        if (value >> 8 == kDeviceDescriptor) {
            descriptor = DeviceDescriptorOf(port);
        } else if (value >> 8 == kStringDescriptor && (value & 0xFF) == 0) {
            // String 0 lists the supported languages; the one entry is 0x0409, US English, low
            // byte first.
            descriptor = {4, kStringDescriptor, 0x09, 0x04};
        } else if (value >> 8 == kStringDescriptor && (value & 0xFF) == kSerialIndex &&
                   port.kind == UsbPortContents::Kind::Device && !port.serialNumber.empty()) {
            // The length counts its own two-byte header: a serial number of 10 units gives 22.
            descriptor.push_back(static_cast<BYTE>(2 + 2 * port.serialNumber.size()));
            descriptor.push_back(kStringDescriptor);
            for (const char16_t unit : port.serialNumber) {
                descriptor.push_back(static_cast<BYTE>(unit & 0xFF));
                descriptor.push_back(static_cast<BYTE>(unit >> 8));
            }
        } else {
            return FailUsb(ERROR_GEN_FAILURE);
        }
        // A host may ask for less than the descriptor, often to learn its length first: 8 wanted
        // of 18 gives 8 bytes and success.
        const size_t length = std::min<size_t>(descriptor.size(), wanted);
        if (out == nullptr || outSize < L::kRequestData + length) return FailUsb(ERROR_INSUFFICIENT_BUFFER);
        // The request is echoed before the data. Input and output may be the same buffer, hence
        // memmove, and value and wanted were read before this overwrites anything.
        std::memmove(out, in, L::kRequestData);
        std::memcpy(out + L::kRequestData, descriptor.data(), length);
        *returned = static_cast<DWORD>(L::kRequestData + length);
        return TRUE;
    }
    default: return FailUsb(ERROR_INVALID_FUNCTION);
    }
}

}  // namespace platform::devices
