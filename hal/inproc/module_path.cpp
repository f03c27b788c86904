/*
 * Finds a module already loaded in this process and returns its full path, or an empty string when
 * a step fails.
 */
#include "hal/inproc/module_path.h"

#include "platform/files/modules.h"

std::u16string LoadedModulePath(const WCHAR* fileName, DWORD maxLength)
{
    HMODULE module = GetModuleHandleW(fileName);
    if (module == nullptr || maxLength == 0) return {};
    std::u16string path(maxLength, u'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), maxLength);
    // GetModuleFileNameW returns the buffer size when it cuts a path short, so a length equal to
    // maxLength means a truncated path.
    if (length == 0 || length >= maxLength) return {};
    path.resize(length);
    return path;
}
