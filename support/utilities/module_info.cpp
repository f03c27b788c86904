/*
 * Keeps one module handle for path lookups and detects 64-bit Windows by asking the system
 * library.
 */
#include "support/utilities/module_info.h"

#include <atomic>

#include "platform/files/modules.h"

namespace {
std::atomic<HMODULE> g_module{nullptr};
}

void SetModuleInstance(HMODULE module) { g_module.store(module); }

std::u16string GetModulePath()
{
    constexpr DWORD kSize = 1024;
    WCHAR path[kSize] = {};
    // Until a handle has been stored it is null, which stands for the program's own executable.
    const DWORD length = GetModuleFileNameW(g_module.load(), path, kSize);
    // A truncated path returns the buffer size, so 1023 characters still fit and longer paths give
    // an empty string.
    if (length == 0 || length >= kSize) return {};
    return std::u16string(path, length);
}

bool Is64BitWindows()
{
    using Wow64Directory = UINT (*)(LPWSTR buffer, UINT size);
    HMODULE kernel = GetModuleHandleW(u"kernel32.dll");
    if (kernel == nullptr) return false;
    auto query = reinterpret_cast<Wow64Directory>(GetProcAddress(kernel, "GetSystemWow64DirectoryW"));
    if (query == nullptr) return false;
    WCHAR folder[MAX_PATH];
    if (query(folder, MAX_PATH) != 0) return true;
    return GetLastError() != ERROR_CALL_NOT_IMPLEMENTED;
}
