/*
 * Carries the Windows module calls over to the dynamic loader, with a module's base address
 * serving as its HMODULE. Loading turns a name into a host path, opens it with dlopen and records
 * the loader handle under the base address; FreeLibrary takes one such handle back and closes it.
 * The lookup calls record nothing, so a handle from GetModuleHandleW gives its caller no load to
 * free. The table of loads is the only state shared between calls, and its lock is released before
 * dlclose.
 */
#include "platform/files/modules.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/base/last_error.h"
#include "platform/base/mutex.h"
#include "platform/base/resources.h"
#include "platform/base/wide_string.h"
#include "platform/base/win_errors.h"
#include "platform/files/host_files.h"
#include "platform/files/module_paths.h"

namespace {

using platform::files::HostFileNameOf;
using platform::files::HostPathOfModule;

// The dynamic-loader handles behind each module that LoadLibrary loaded,
// one per load not yet freed.
struct LoadedModules {
    // Guards the loads; held only to add or take one, never across the dynamic loader's own calls.
    platform::Mutex lock;
    // A module loaded three times has three entries and needs three FreeLibrary calls. A key is
    // erased with its last entry.
    std::map<HMODULE, std::vector<void*>> loads J82_GUARDED_BY(lock);
};

LoadedModules& Loaded()
{
    // Never destroyed, so modules can still be loaded or freed from static destructors at exit.
    static auto* loaded = new LoadedModules();
    return *loaded;
}

const char* const kSystemModules[] = {
    "kernel32", "kernelbase", "advapi32", "user32",   "gdi32",    "shell32", "shlwapi", "ole32",
    "oleaut32", "version",    "wtsapi32", "setupapi", "cfgmgr32", "userenv", "ntdll",
};

// Matches with or without ".dll" and in any case: "KERNEL32.DLL" and "kernel32" both pass. Another
// extension, or a folder part, makes it an ordinary module name.
bool IsSystemModuleName(std::u16string_view name)
{
    if (!platform::files::IsBareName(name)) return false;
    std::u16string base(name);
    const size_t dot = base.rfind(u'.');
    if (dot != std::u16string::npos) {
        if (!platform::EqualNoCase(base.substr(dot), u".dll")) return false;
        base.resize(dot);
    }
    for (const char* system : kSystemModules) {
        if (platform::EqualNoCase(base, platform::Utf8ToUtf16(system))) return true;
    }
    return false;
}

// This library plays the part of every system module in the list, so they all share one HMODULE,
// that of the module holding LoadLibraryW.
HMODULE PlatformModule() { return platform::ModuleOfAddress(reinterpret_cast<const void*>(&LoadLibraryW)); }

HMODULE BaseOfLoaderHandle(void* handle)
{
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
    // l_ld points at the module's dynamic section, which lies inside its mapping, so it leads to
    // the base address. l_addr would not do: it is the load offset, which can differ from the
    // base.
    return platform::ModuleOfAddress(map->l_ld);
}

// The module already in the process whose file name (or path) matches.
HMODULE FindLoaded(std::u16string_view name)
{
    if (IsSystemModuleName(name)) return PlatformModule();
    std::vector<std::string> variants;
    std::string wantedPath;
    if (platform::files::IsBareName(name)) {
        variants = platform::files::ModuleFileVariants(platform::Utf16ToUtf8(name));
    } else {
        // The caller is passed as null because it matters only to the search for bare names.
        wantedPath = platform::files::ResolveModuleFile(name, nullptr);
        if (wantedPath.empty()) return nullptr;
    }
    // Exactly one of the two is filled: a wanted path is compared as a whole and exactly, the
    // variants only with the file name and ignoring case. A bare name can therefore match a module
    // loaded from any folder.
    struct Search {
        const std::vector<std::string>* variants;
        const std::string* wantedPath;
        HMODULE found;
    } search{&variants, &wantedPath, nullptr};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto* s = static_cast<Search*>(data);
            // The main program is listed with an empty name. It is skipped here and matched by its
            // own path after the walk.
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == 0 || info->dlpi_phnum == 0) return 0;
            const std::string path = info->dlpi_name;
            bool match = false;
            if (!s->wantedPath->empty()) {
                match = path == *s->wantedPath;
            } else {
                const std::u16string file = platform::Utf8ToUtf16(HostFileNameOf(path));
                for (const std::string& v : *s->variants) {
                    match = match || platform::EqualNoCase(file, platform::Utf8ToUtf16(v));
                }
            }
            if (!match) return 0;
            // The first loadable segment supplies an address certain to be inside the module, from
            // which its base is found.
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                if (info->dlpi_phdr[i].p_type != PT_LOAD) continue;
                s->found = platform::ModuleOfAddress(
                    reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
                break;
            }
            // A nonzero result ends the walk, so the first match in the loader's order wins.
            return s->found != nullptr ? 1 : 0;
        },
        &search);
    if (search.found != nullptr) return search.found;
    // The program itself by its own file name.
    const std::string program = platform::files::MainProgramHostPath();
    if (!wantedPath.empty()) return wantedPath == program ? platform::MainModuleHandle() : nullptr;
    const std::u16string programFile = platform::Utf8ToUtf16(HostFileNameOf(program));
    for (const std::string& v : variants) {
        if (platform::EqualNoCase(programFile, platform::Utf8ToUtf16(v))) return platform::MainModuleHandle();
    }
    return nullptr;
}

// The caller's address decides which module's folder is searched first for a bare name. Failure
// gives null with the last error set: ERROR_INVALID_PARAMETER for a null or empty name,
// ERROR_MOD_NOT_FOUND when no file is found, ERROR_BAD_EXE_FORMAT when the loader refuses the
// file.
HMODULE Load(LPCWSTR fileName, const void* caller)
{
    if (fileName == nullptr || fileName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const std::u16string_view name(fileName, platform::WideLength(fileName));
    std::string path;
    if (IsSystemModuleName(name)) {
        path = HostPathOfModule(PlatformModule());
    } else if (platform::files::IsBareName(name)) {
        // A module of that name already loaded is the one Windows hands back.
        const HMODULE loaded = FindLoaded(name);
        // Opening the loaded module by its own path makes dlopen add a reference to it instead of
        // mapping a second file of the same name from another folder.
        if (loaded != nullptr) path = HostPathOfModule(loaded);
    }
    if (path.empty()) path = platform::files::ResolveModuleFile(name, caller);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Done before the lock is taken, because the module's constructors run inside dlopen and may
    // themselves call LoadLibraryW. RTLD_NOW makes an unresolved function fail here rather than at
    // its first call.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    const HMODULE base = BaseOfLoaderHandle(handle);
    if (base == nullptr) {
        // Without a base address the handle could not be recorded, and so never freed, so it is
        // given back at once.
        dlclose(handle);
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    LoadedModules& loaded = Loaded();
    platform::MutexLock lock(loaded.lock);
    loaded.loads[base].push_back(handle);
    return base;
}

}  // namespace

// The return address has to be taken in the exported function itself: inside Load it could name
// this library instead of the module that called.
HMODULE LoadLibraryW(LPCWSTR fileName) { return Load(fileName, __builtin_return_address(0)); }

HMODULE LoadLibraryExW(LPCWSTR fileName, HANDLE, DWORD) { return Load(fileName, __builtin_return_address(0)); }

// Fails with ERROR_INVALID_HANDLE for a module that has no recorded load, such as one that was
// only linked in. The module stays mapped as long as other references to it remain.
BOOL FreeLibrary(HMODULE module)
{
    void* handle = nullptr;
    {
        LoadedModules& loaded = Loaded();
        platform::MutexLock lock(loaded.lock);
        auto it = loaded.loads.find(module);
        if (it == loaded.loads.end() || it->second.empty()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        handle = it->second.back();
        it->second.pop_back();
        if (it->second.empty()) loaded.loads.erase(it);
    }
    dlclose(handle);  // outside the lock: the module's static destructors run here
    return TRUE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName)
{
    // A value that fits in 16 bits is an export ordinal, not a pointer to a name. It is turned
    // down before anything reads it as a string.
    if (procName == nullptr || IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(procName))) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    if (module == nullptr) module = platform::MainModuleHandle();
    const std::string path = module == platform::MainModuleHandle() ? std::string() : HostPathOfModule(module);
    if (module != platform::MainModuleHandle() && path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // RTLD_NOLOAD only finds a module already in the process, yet it still adds a reference, which
    // the dlclose after the lookup balances. A null path opens the main program.
    void* handle = dlopen(path.empty() ? nullptr : path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(handle, procName);
    dlclose(handle);
    // The loader also finds symbols of the module's dependencies; Windows
    // only looks in the module's own exports.
    if (symbol == nullptr || platform::ModuleOfAddress(symbol) != module) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (moduleName == nullptr) return platform::MainModuleHandle();
    const HMODULE found = FindLoaded(std::u16string_view(moduleName, platform::WideLength(moduleName)));
    if (found == nullptr) SetLastError(ERROR_MOD_NOT_FOUND);
    return found;
}

// size counts the terminating zero. For a path of 10 units, size 11 copies it all and returns 10,
// while size 10 copies 9 units and a zero, returns 10 and sets ERROR_INSUFFICIENT_BUFFER. A result
// equal to size therefore means the path was cut short.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size)
{
    const std::string host = HostPathOfModule(module);
    if (host.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const std::u16string path = platform::files::WindowsPathOfHost(host);
    if (fileName == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < size) {
        std::memcpy(fileName, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
        return static_cast<DWORD>(path.size());
    }
    std::memcpy(fileName, path.c_str(), (size - 1) * sizeof(WCHAR));
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}
