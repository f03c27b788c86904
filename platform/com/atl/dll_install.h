#pragma once

// DllInstall of an in-process server: registers (or unregisters) it, with
// the command line "user" (whole, in any case) for the current user only,
// else for the machine. A failed registration is undone.
#include "platform/base/wide_string.h"
#include "platform/com/atl/registry_script.h"

template <class TModule>
HRESULT AtlDllInstall(TModule& module, BOOL install, LPCWSTR commandLine)
{
    bool previous = false;
    AtlGetPerUserRegistration(&previous);
    const bool perUser = commandLine != nullptr && platform::EqualNoCase(commandLine, u"user");
    if (perUser) AtlSetPerUserRegistration(true);
    HRESULT hr;
    if (install) {
        hr = module.DllRegisterServer();
        if (FAILED(hr)) module.DllUnregisterServer();
    } else {
        hr = module.DllUnregisterServer();
    }
    if (perUser) AtlSetPerUserRegistration(previous);
    return hr;
}
