/*
 * Registers or removes a module's type library. Both entry points turn the module handle into its
 * file path, load the library from there, and pick the per-user or the machine-wide call by the
 * process-wide flag, read anew each time. A library that cannot be loaded ends either call before
 * the registry is changed.
 */
#include "platform/com/atl/module_type_library.h"

#include <string>

#include "platform/com/atl/registry_script.h"
#include "platform/com/type_info.h"
#include "platform/files/modules.h"

namespace {

HRESULT LoadModuleLibrary(HMODULE module, std::u16string& path, ITypeLib** library)
{
    WCHAR file[1024] = {};
    const DWORD length = GetModuleFileNameW(module, file, 1024);
    // A path that does not fit is cut off and reported as the full buffer size, so 1024 counts as
    // a failure.
    if (length == 0 || length >= 1024) return E_FAIL;
    path.assign(file, length);
    return LoadTypeLib(path.c_str(), library);
}

bool PerUser()
{
    bool perUser = false;
    AtlGetPerUserRegistration(&perUser);
    return perUser;
}

}  // namespace

HRESULT AtlRegisterTypeLib(HMODULE module, LPCOLESTR)
{
    std::u16string path;
    ITypeLib* library = nullptr;
    HRESULT hr = LoadModuleLibrary(module, path, &library);
    if (FAILED(hr)) return hr;
    hr = PerUser() ? RegisterTypeLibForUser(library, path.c_str(), nullptr)
                   : RegisterTypeLib(library, path.c_str(), nullptr);
    library->Release();
    return hr;
}

HRESULT AtlUnRegisterTypeLib(HMODULE module, LPCOLESTR)
{
    std::u16string path;
    ITypeLib* library = nullptr;
    HRESULT hr = LoadModuleLibrary(module, path, &library);
    if (FAILED(hr)) return hr;
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (SUCCEEDED(hr)) {
        // Copied out first, because ReleaseTLibAttr frees the structure they are read from.
        const GUID libid = attributes->guid;
        const WORD major = attributes->wMajorVerNum;
        const WORD minor = attributes->wMinorVerNum;
        const SYSKIND kind = attributes->syskind;
        library->ReleaseTLibAttr(attributes);
        hr = PerUser() ? UnRegisterTypeLibForUser(libid, major, minor, 0, kind)
                       : UnRegisterTypeLib(libid, major, minor, 0, kind);
    }
    library->Release();
    return hr;
}
