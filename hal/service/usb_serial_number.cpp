/*
 * Finds a USB device's serial number by walking the machine's hub tree, and reads vendor and
 * product numbers out of device paths. The walk opens the host controllers in turn, asks each for
 * its root hub and descends from port to port through the hubs below. A device matches when its
 * vendor, product and driver key all agree; its serial number is then read as a string descriptor.
 * One Search record travels through the recursion and stops it at the first match.
 */
#include "hal/service/usb_serial_number.h"

#include <cstdio>
#include <vector>

#include "platform/devices/device_io.h"
#include "platform/devices/usb_hub_ioctl.h"
#include "platform/sync/sync.h"

namespace {

namespace L = usb_layout;

// Hubs below hubs: USB allows five tiers of them; anything deeper is no
// topology a controller reports.
constexpr int kMaxHubDepth = 7;

// Puts the little-endian value together byte by byte, so it may lie at any offset in a record. The
// top byte is widened before its shift, since shifting it as an int could reach the sign bit.
DWORD Get32(const BYTE* at)
{
    return static_cast<DWORD>(at[0] | at[1] << 8 | at[2] << 16) | static_cast<DWORD>(at[3]) << 24;
}
WORD Get16(const BYTE* at) { return static_cast<WORD>(at[0] | at[1] << 8); }
void Put32(BYTE* at, DWORD value)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(value >> (8 * i));
}
void Put16(BYTE* at, WORD value)
{
    at[0] = static_cast<BYTE>(value & 0xFF);
    at[1] = static_cast<BYTE>(value >> 8);
}

std::u16string Lower(std::u16string text)
{
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    }
    return text;
}

// The UTF-16 name at nameAt of a record whose ActualLength lies at
// lengthAt: asked for with the fixed part first, then with the size it
// gives (bounded by what came back).
std::u16string QueryName(HANDLE node, DWORD code, DWORD port, size_t lengthAt, size_t nameAt, size_t recordSize)
{
    std::vector<BYTE> first(recordSize, 0);
    // Port 0 stands for a request that takes no port, as for the root hub's name; real ports count
    // from 1.
    if (port != 0) Put32(first.data(), port);
    DWORD returned = 0;
    if (!DeviceIoControl(node, code, first.data(), static_cast<DWORD>(first.size()), first.data(),
                         static_cast<DWORD>(first.size()), &returned, nullptr)) {
        return {};
    }
    const DWORD whole = Get32(first.data() + lengthAt);
    // A length that leaves no room for a name is refused, as is one above 64 KB, before it is used
    // to size a buffer.
    if (whole <= nameAt || whole > 0x10000) return {};
    std::vector<BYTE> record(whole, 0);
    // The second record is a fresh buffer of zeros, so the port has to be entered again.
    if (port != 0) Put32(record.data(), port);
    if (!DeviceIoControl(node, code, record.data(), whole, record.data(), whole, &returned, nullptr)) return {};
    std::u16string name;
    // Reads whole units only, and only from bytes that came back: with the name at offset 8 and 14
    // bytes returned, it reads at 8, 10 and 12. A zero unit ends the name sooner.
    for (size_t at = nameAt; at + 1 < std::min<size_t>(returned, whole); at += 2) {
        const WORD unit = Get16(record.data() + at);
        if (unit == 0) break;
        name.push_back(static_cast<char16_t>(unit));
    }
    return name;
}

// A string descriptor of the device on the port; nothing when the answer
// is no string descriptor of even length that fills what came back.
std::vector<BYTE> StringDescriptor(HANDLE hub, DWORD port, BYTE index, WORD language)
{
    // A descriptor states its length in one byte, so 255 is the most it can have.
    constexpr WORD kWanted = 255;
    std::vector<BYTE> request(L::kRequestData + kWanted, 0);
    Put32(request.data() + L::kRequestConnectionIndex, port);
    // The high byte is the descriptor type, 3 for a string, and the low byte its index: string 2
    // is asked for as 0x0302.
    Put16(request.data() + L::kRequestValue, static_cast<WORD>(0x0300 + index));
    Put16(request.data() + L::kRequestIndex, language);
    Put16(request.data() + L::kRequestLength, kWanted);
    DWORD returned = 0;
    if (!DeviceIoControl(hub, IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, request.data(),
                         static_cast<DWORD>(request.size()), request.data(), static_cast<DWORD>(request.size()),
                         &returned, nullptr) ||
        returned < L::kRequestData + 2 || returned > request.size()) {
        return {};
    }
    const BYTE length = request[L::kRequestData];
    const BYTE type = request[L::kRequestData + 1];
    // At least two descriptor bytes came back, so a length that equals the returned count covers
    // the two header bytes the callers skip.
    if (type != 3 || length % 2 != 0 || length + L::kRequestData != returned) return {};
    return std::vector<BYTE>(request.begin() + L::kRequestData, request.begin() + L::kRequestData + length);
}

std::u16string SerialNumberOf(HANDLE hub, DWORD port, BYTE serialIndex)
{
    // Index 0 in a device descriptor means that the device has no serial number string.
    if (serialIndex == 0) return {};
    const std::vector<BYTE> languages = StringDescriptor(hub, port, 0, 0);
    // String 0 lists the languages the device offers, two bytes each after the two header bytes.
    // Fewer than four bytes means none is listed; otherwise the first one is used.
    if (languages.size() < 4) return {};
    const std::vector<BYTE> serial = StringDescriptor(hub, port, serialIndex, Get16(languages.data() + 2));
    std::u16string text;
    // Skips the length and type bytes: a descriptor of 10 bytes gives four characters. A failed
    // read gives an empty vector and so an empty text.
    for (size_t at = 2; at + 1 < serial.size(); at += 2) text.push_back(static_cast<char16_t>(Get16(&serial[at])));
    return text;
}

// What is looked for and what came of it. The found flag is separate from the serial number
// because a matching device may have none, and the walk must still end there.
struct Search {
    WORD vendorId;
    WORD productId;
    std::u16string driverKey;  // lower case
    bool found = false;
    std::u16string serialNumber;
};

void ExamineHub(const std::u16string& hubName, Search& search, int depth)
{
    // The root hub has depth 0, so hubs down to depth 7 are examined. The limit also bounds the
    // recursion, whatever names the hubs report.
    if (depth > kMaxHubDepth || search.found) return;
    const std::u16string path = u"\\\\.\\" + hubName;
    HANDLE hub = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (hub == INVALID_HANDLE_VALUE) return;
    BYTE node[L::kNodeInformationRecord] = {};
    DWORD returned = 0;
    // If the hub does not answer in full, it counts as having no ports: the loop is skipped and
    // the handle is still closed below.
    const DWORD ports = DeviceIoControl(hub, IOCTL_USB_GET_NODE_INFORMATION, node, sizeof node, node, sizeof node,
                                        &returned, nullptr) &&
                                returned >= sizeof node
                            ? node[L::kHubNumberOfPorts]
                            : 0;
    for (DWORD port = 1; port <= ports && !search.found; ++port) {
        BYTE info[L::kConnectionInformationRecord] = {};
        Put32(info, port);
        bool read = DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, info, sizeof info, info,
                                    sizeof info, &returned, nullptr) &&
                    returned >= sizeof info;
        if (!read) {
            // Falls back to the older request. The port is written again because the failed call
            // used the same buffer for its output.
            Put32(info, port);
            read = DeviceIoControl(hub, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION, info, sizeof info, info, sizeof info,
                                   &returned, nullptr) &&
                   returned >= sizeof info;
        }
        // Status 0 means that nothing is connected to the port.
        if (!read || Get32(info + L::kConnectionStatus) == 0) continue;
        if (info[L::kDeviceIsHub] != 0) {
            const std::u16string below = QueryName(hub, IOCTL_USB_GET_NODE_CONNECTION_NAME, port, L::kNameActualLength,
                                                   L::kName, L::kNameRecord);
            // This hub's handle stays open during the descent, so there is at most one open hub
            // per level.
            if (!below.empty()) ExamineHub(below, search, depth + 1);
            continue;
        }
        const BYTE* descriptor = info + L::kDeviceDescriptor;
        if (Get16(descriptor + L::kDescriptorVendor) != search.vendorId ||
            Get16(descriptor + L::kDescriptorProduct) != search.productId) {
            continue;
        }
        // Two scanners of one model may hang on one hub: only the one
        // whose driver key is the instance's own counts.
        const std::u16string driverKey = QueryName(hub, IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, port,
                                                   L::kNameActualLength, L::kName, L::kNameRecord);
        if (driverKey.empty() || Lower(driverKey) != search.driverKey) continue;
        // Set before the serial number is read, so a failed read ends the search with an empty
        // text instead of trying other ports.
        search.found = true;
        search.serialNumber = SerialNumberOf(hub, port, descriptor[L::kDescriptorSerialIndex]);
    }
    CloseHandle(hub);
}

}  // namespace

std::u16string GetUsbDeviceSerialNumber(WORD vendorId, WORD productId, const std::u16string& driverKeyName)
{
    // The driver key is lowered once here, because ExamineHub lowers the keys it reads before
    // comparing them.
    Search search{vendorId, productId, Lower(driverKeyName)};
    // Tries HCD0 to HCD9. A number that cannot be opened is skipped rather than ending the loop,
    // as later ones may exist.
    for (int n = 0; n <= 9 && !search.found; ++n) {
        WCHAR name[16];
        for (int i = 0; i < 16; ++i) name[i] = 0;
        const char16_t prefix[] = u"\\\\.\\HCD";
        // The prefix has seven characters and the digit is the eighth; the zeros filled in before
        // close the name.
        for (int i = 0; i < 7; ++i) name[i] = prefix[i];
        name[7] = static_cast<WCHAR>(u'0' + n);
        HANDLE controller = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (controller == INVALID_HANDLE_VALUE) continue;
        const std::u16string rootHub = QueryName(controller, IOCTL_USB_GET_ROOT_HUB_NAME, 0, L::kRootHubNameLength,
                                                 L::kRootHubName, L::kRootHubNameRecord);
        CloseHandle(controller);
        if (!rootHub.empty()) ExamineHub(rootHub, search, 0);
    }
    // Empty both when no device matched and when the matching one gave no serial number.
    return search.serialNumber;
}

// Both outputs are written only on success; on false they keep the caller's values.
bool ReadUsbIdentifiers(const std::u16string& devicePath, WORD& vendorId, WORD& productId)
{
    const std::u16string lower = Lower(devicePath);
    const size_t at = lower.find(u"vid_");
    if (at == std::u16string::npos) return false;
    // Exactly the length of "vid_1234&pid_5678", four hexadecimal digits each, so the second
    // number cannot run on into the rest of the path. The text is already lower case, as the
    // literal parts of the scan pattern require.
    const std::u16string part = lower.substr(at, 17);
    std::string narrow(part.begin(), part.end());
    unsigned vendor = 0;
    unsigned product = 0;
    if (std::sscanf(narrow.c_str(), "vid_%X&pid_%X", &vendor, &product) != 2) return false;
    vendorId = static_cast<WORD>(vendor);
    productId = static_cast<WORD>(product);
    return true;
}
