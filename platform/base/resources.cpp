#include "platform/base/resources.h"

#include <dlfcn.h>
#include <link.h>

#include <list>
#include <mutex>
#include <string>

#include "platform/base/last_error.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"

struct ResourceInfo {
    HMODULE module;
    std::u16string type;  // folded
    unsigned id;
    const unsigned char* data;
    size_t size;
};

namespace {

std::mutex g_resourcesMutex;
std::list<ResourceInfo>& ResourceTable()
{
    static auto* table = new std::list<ResourceInfo>();  // lives to process end
    return *table;
}

}  // namespace

namespace platform {

HMODULE ModuleOfAddress(const void* address)
{
    Dl_info info{};
    if (dladdr(address, &info) == 0) return nullptr;
    return info.dli_fbase;
}

HMODULE MainModuleHandle()
{
    // The first object dl_iterate_phdr reports is the program itself.
    HMODULE base = nullptr;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            ElfW(Addr) lowest = ~static_cast<ElfW(Addr)>(0);
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest) {
                    lowest = info->dlpi_phdr[i].p_vaddr;
                }
            }
            const ElfW(Addr) pageMask = ~static_cast<ElfW(Addr)>(0xFFF);
            *static_cast<HMODULE*>(data) = reinterpret_cast<HMODULE>((info->dlpi_addr + lowest) & pageMask);
            return 1;
        },
        &base);
    return base;
}

void RegisterModuleResource(const void* addressInModule, LPCWSTR type, unsigned id, const unsigned char* data,
                            size_t size)
{
    std::lock_guard<std::mutex> lock(g_resourcesMutex);
    ResourceTable().push_back(ResourceInfo{ModuleOfAddress(addressInModule), FoldCase(type), id, data, size});
}

void UnregisterModuleResources(const void* addressInModule)
{
    const HMODULE module = ModuleOfAddress(addressInModule);
    std::lock_guard<std::mutex> lock(g_resourcesMutex);
    ResourceTable().remove_if([module](const ResourceInfo& r) { return r.module == module; });
}

}  // namespace platform

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    if (name == nullptr || type == nullptr || !IS_INTRESOURCE(name) || IS_INTRESOURCE(type)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (module == nullptr) module = platform::MainModuleHandle();
    const unsigned id = static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name));
    const std::u16string folded = platform::FoldCase(type);
    std::lock_guard<std::mutex> lock(g_resourcesMutex);
    for (const auto& r : ResourceTable()) {
        if (r.module == module && r.id == id && r.type == folded) return &r;
    }
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    if (resource == nullptr) return nullptr;
    return const_cast<unsigned char*>(resource->data);
}

LPVOID LockResource(HGLOBAL loaded) { return loaded; }

DWORD SizeofResource(HMODULE, HRSRC resource) { return resource == nullptr ? 0 : static_cast<DWORD>(resource->size); }
