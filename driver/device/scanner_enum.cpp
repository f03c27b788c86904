/*
 * Walks the present still-image device interfaces by index and collects the paths that carry the
 * wanted identifiers. The caller sets m_dwVID and m_dwPID first, then calls FindScanners, then
 * reads GetDeviceList. For each index a helper opens a device set of its own, copies one path out
 * and frees the set, so no set handle outlives its step of the walk. RecognizeDevice judges by the
 * text of the path alone.
 */
#include "driver/device/scanner_enum.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "platform/devices/setup_api.h"
#include "support/utilities/format_utils.h"

namespace {

constexpr size_t kPathOffset = offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath);

// The interface path at the index, from a set of its own; nothing when any
// step fails (the set, the interface at that index, either detail call, the
// allocation).
std::optional<std::u16string> InterfacePathAt(DWORD index)
{
    HDEVINFO set =
        SetupDiGetClassDevsW(&GUID_DEVINTERFACE_IMAGE, nullptr, nullptr, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<std::u16string> path;
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    DWORD required = 0;
    // The first detail call passes no buffer and is meant to fail: it only reports the size, so
    // success here counts as an error. GetLastError has to follow it directly, before another call
    // can change the value. The last test keeps the subtraction of kPathOffset below from
    // wrapping.
    if (SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DEVINTERFACE_IMAGE, index, &data) &&
        !SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &required, nullptr) &&
        GetLastError() == ERROR_INSUFFICIENT_BUFFER && required > kPathOffset) {
        // DWORDs, so the record's size field is aligned.
        std::unique_ptr<DWORD[]> storage(new (std::nothrow) DWORD[(required + 3) / 4]);
        if (storage) {
            auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.get());
            // The size of the declared structure, not of the buffer; the API rejects the call when
            // it differs.
            detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            if (SetupDiGetDeviceInterfaceDetailW(set, &data, detail, required, nullptr, nullptr)) {
                // Copied out, up to its zero and within the record, before
                // the record and the set are freed.
                const auto* bytes = reinterpret_cast<const BYTE*>(storage.get()) + kPathOffset;
                // With the path at offset 4 and 104 bytes required, the loop reads at most (104 -
                // 4) / 2 = 50 characters.
                const size_t capacity = (required - kPathOffset) / sizeof(WCHAR);
                std::u16string text;
                for (size_t i = 0; i < capacity; ++i) {
                    WCHAR c;
                    std::memcpy(&c, bytes + i * sizeof(WCHAR), sizeof c);
                    if (c == 0) break;
                    text += c;
                }
                path = std::move(text);
            }
        }
    }
    SetupDiDestroyDeviceInfoList(set);
    return path;
}

}  // namespace

CScannerEnum::CScannerEnum() = default;

CScannerEnum::~CScannerEnum() = default;

bool CScannerEnum::FindScanners()
{
    // Cleared first, so a repeated search replaces the earlier matches instead of adding to them.
    m_DeviceList.clear();
    bool result = false;
    for (DWORD index = 0;; ++index) {
        const std::optional<std::u16string> path = InterfacePathAt(index);
        if (!path) break;
        if (RecognizeDevice(*path)) {
            LOG_INFO_MSG(u"Device %s recognized, adding to list", path->c_str());
            m_DeviceList.push_back(*path);
            result = true;
        } else {
            LOG_INFO_MSG(u"Device %s not recognized, skipping", path->c_str());
        }
    }
    LOG_INFO_MSG(u"FindScanners Exit [%s]", result ? u"TRUE" : u"FALSE");
    return result;
}

// The search is case-sensitive and %04x writes lower-case digits: VID 0x12AB looks for "vid_12ab".
// A PID left at 0 looks for "pid_0000"; only kAnyId lifts the product test.
bool CScannerEnum::RecognizeDevice(const std::u16string& strPath)
{
    const std::u16string vendor = FormatString(u"vid_%04x", m_dwVID);
    if (m_dwVID == kAnyId) return false;
    if (m_dwPID == kAnyId) return strPath.find(vendor) != std::u16string::npos;
    const std::u16string product = FormatString(u"pid_%04x", m_dwPID);
    return strPath.find(vendor) != std::u16string::npos && strPath.find(product) != std::u16string::npos;
}
