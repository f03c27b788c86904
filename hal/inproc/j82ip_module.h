#pragma once

// The in-process HAL's module: its class object, its lock count and the
// diagnostics sink that runs while the module is in use, and its
// registration.
#include "platform/com/guid.h"
#include "platform/windows.h"

class CPYRHALJ82InProcModule {
public:
    HRESULT DllCanUnloadNow();
    HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object);
    HRESULT DllRegisterServer();
    HRESULT DllUnregisterServer();
    HRESULT DllInstall(BOOL install, LPCWSTR commandLine);
};

// Registration resources: the AppID script and the class script.
constexpr unsigned IDR_J82IP_APPID = 101;
constexpr unsigned IDR_J82IP_CLASS = 104;
// The project name in the string table.
constexpr unsigned IDS_PROJNAME = 100;
