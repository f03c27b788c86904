/*
 * Keeps a process-wide table of module resources and answers lookups from it. A module is known by
 * its base address, so registration, removal and lookup must arrive at the same base. A found
 * entry is itself the resource handle, from which data and size are read without the lock. String
 * loading searches the table directly and decodes the block after releasing the lock.
 */
#include "platform/base/resources.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <list>
#include <string>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"

// The data pointer is stored as given, without copying the bytes, so they must stay in place while
// the entry is registered.
struct ResourceInfo {
    HMODULE module;
    std::u16string type;  // folded
    unsigned id;
    const unsigned char* data;
    size_t size;
};

namespace {

// Guards the resource table (ResourceTable); held only to look a resource up or add one.
platform::Mutex g_resourcesMutex;
// A list keeps the entry addresses handed out as handles valid while other entries are added or
// removed.
std::list<ResourceInfo>& ResourceTable() J82_REQUIRES(g_resourcesMutex)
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
            // The base is the lowest loadable segment plus the load offset, cut to a 4096-byte
            // page, so it can equal the base dladdr gives.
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
    platform::MutexLock lock(g_resourcesMutex);
    // The type is folded here and again at lookup, so spellings that fold alike find the same
    // entry.
    ResourceTable().push_back(ResourceInfo{ModuleOfAddress(addressInModule), FoldCase(type), id, data, size});
}

void UnregisterModuleResources(const void* addressInModule)
{
    const HMODULE module = ModuleOfAddress(addressInModule);
    platform::MutexLock lock(g_resourcesMutex);
    ResourceTable().remove_if([module](const ResourceInfo& r) { return r.module == module; });
}

}  // namespace platform

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    // Only integer names and string types are looked up; the other forms count as not found.
    if (name == nullptr || type == nullptr || !IS_INTRESOURCE(name) || IS_INTRESOURCE(type)) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (module == nullptr) module = platform::MainModuleHandle();
    const unsigned id = static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name));
    const std::u16string folded = platform::FoldCase(type);
    platform::MutexLock lock(g_resourcesMutex);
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

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int bufferMax)
{
    if (buffer == nullptr || bufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const HMODULE module = instance != nullptr ? instance : platform::MainModuleHandle();
    const std::u16string type = platform::FoldCase(u"STRING");
    // Sixteen strings share a block and block ids start at 1: id 37 lies in block 3 (37 / 16 + 1),
    // slot 5 (37 % 16).
    const unsigned block = id / 16 + 1;
    const unsigned char* data = nullptr;
    size_t size = 0;
    {
        platform::MutexLock lock(g_resourcesMutex);
        for (const auto& r : ResourceTable()) {
            if (r.module == module && r.id == block && r.type == type) {
                data = r.data;
                size = r.size;
                break;
            }
        }
    }
    // Walk the block's sixteen counted strings to the one asked for.
    size_t at = 0;
    size_t length = 0;
    for (unsigned slot = 0;; ++slot) {
        // Data is still null when no block matched; otherwise the two length bytes must lie inside
        // the block before they are read.
        if (data == nullptr || at + 2 > size) {
            if (bufferMax > 0) buffer[0] = 0;
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        length = static_cast<size_t>(data[at] | data[at + 1] << 8);
        at += 2;
        if (slot == id % 16) break;
        at += length * 2;
    }
    // An empty slot counts as no string.
    if (length == 0 || at + length * 2 > size) {
        if (bufferMax > 0) buffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    const auto* text = reinterpret_cast<const WCHAR*>(data + at);
    // With size 0 the buffer is the place for a pointer into the resource data, so it must have
    // room for one.
    if (bufferMax == 0) {
        *reinterpret_cast<const WCHAR**>(buffer) = text;
        return static_cast<int>(length);
    }
    // One unit is kept for the terminator: a buffer of 10 takes at most 9 units of text.
    const size_t copied = std::min(length, static_cast<size_t>(bufferMax) - 1);
    for (size_t i = 0; i < copied; ++i) buffer[i] = static_cast<WCHAR>(data[at + 2 * i] | data[at + 2 * i + 1] << 8);
    buffer[copied] = 0;
    return static_cast<int>(copied);
}
