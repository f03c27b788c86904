#pragma once

// The adapter module: its lock count, class object and registration.
#include "platform/base/win_types.h"
#include "platform/com/guid.h"

class CAK4HALModule {
public:
    HRESULT DllCanUnloadNow();
    HRESULT DllGetClassObject(const GUID& clsid, const GUID& iid, void** object);
    HRESULT DllRegisterServer();
    HRESULT DllUnregisterServer();
    HRESULT DllInstall(BOOL install, const WCHAR* commandLine);
};

// Registration resources.
constexpr unsigned IDR_AKJ82_APPID = 101;
constexpr unsigned IDR_AKJ82_CLASS = 102;
