/*
 * Holds one process-wide flag, 64-bit by default, that decides whether GetSystemWow64DirectoryW
 * answers or fails.
 */
#include "platform/base/system_info.h"

#include <atomic>
#include <cstring>
#include <string>

#include "platform/base/last_error.h"
#include "platform/base/win_errors.h"

namespace platform {

namespace {
std::atomic<bool> g_is64Bit{true};
}

bool WindowsIs64Bit() { return g_is64Bit.load(); }

void SetWindowsIs64Bit(bool is64Bit) { g_is64Bit.store(is64Bit); }

}  // namespace platform

UINT GetSystemWow64DirectoryW(LPWSTR buffer, UINT size)
{
    if (!platform::WindowsIs64Bit()) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    }
    static const std::u16string folder = u"C:\\Windows\\SysWOW64";
    const auto length = static_cast<UINT>(folder.size());
    // The path has 19 characters: a null buffer or a size under 20 writes nothing and returns 20,
    // zero included; success returns 19.
    if (buffer == nullptr || size <= length) return length + 1;
    std::memcpy(buffer, folder.c_str(), (folder.size() + 1) * sizeof(WCHAR));
    return length;
}
