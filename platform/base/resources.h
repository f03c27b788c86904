#pragma once

// Module resources. A module handle is the base address of a loaded module,
// as on Windows; resources embedded into a module at build time register
// themselves under that module when it is loaded.
#include "platform/base/export.h"
#include "platform/base/win_types.h"

struct ResourceInfo;
using HRSRC = const ResourceInfo*;
using HGLOBAL = void*;

extern "C" {
J82_PLATFORM_API HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
J82_PLATFORM_API HGLOBAL LoadResource(HMODULE module, HRSRC resource);
J82_PLATFORM_API LPVOID LockResource(HGLOBAL loaded);
J82_PLATFORM_API DWORD SizeofResource(HMODULE module, HRSRC resource);
// The string of the module's string table (string_table.h; a null module is
// the program). With a size of 0 the buffer receives a pointer to the
// string itself (not zero-terminated); otherwise the string is copied, cut
// to size - 1 units, with its zero. Returns the units copied (the string's
// length with size 0), 0 when there is no such string.
J82_PLATFORM_API int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax);
}

namespace platform {

// Called by the generated registration code of an embedded resource.
J82_PLATFORM_API void RegisterModuleResource(const void* addressInModule, LPCWSTR type, unsigned id,
                                             const unsigned char* data, size_t size);
J82_PLATFORM_API void UnregisterModuleResources(const void* addressInModule);

// The module (base address) that holds an address; null when none.
J82_PLATFORM_API HMODULE ModuleOfAddress(const void* address);
// The program's own module, what a null module handle stands for.
J82_PLATFORM_API HMODULE MainModuleHandle();

}  // namespace platform

// The handle of the module this code is compiled into.
namespace {
[[maybe_unused]] inline HMODULE ThisModuleHandle()
{
    static const char anchor = 0;
    return platform::ModuleOfAddress(&anchor);
}
}  // namespace
