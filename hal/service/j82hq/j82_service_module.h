#pragma once

// The process module of J82HQ: the ATL service module with the service's
// own logic embedded. One static object per process (the program's).
#include <atomic>
#include <string>

#include "hal/service/j82hq/pyr_hal_service_module.h"
#include "hal/service/pyr_hal_scanner.h"
#include "platform/com/atl/atl.h"
#include "platform/com/atl/com_service_module.h"
#include "platform/com/atl/registry_script.h"

class CPYRHALJ82ServiceModule : public CAtlServiceModuleT<CPYRHALJ82ServiceModule, 100> {
public:
    using Base = CAtlServiceModuleT<CPYRHALJ82ServiceModule, 100>;

    CPYRHALJ82ServiceModule();

    // The program entry: the process's exit code.
    int Main();

    bool ParseCommandLine(LPCWSTR commandLine, HRESULT* result);
    HRESULT Start(int showCmd);
    void ServiceMain(DWORD argc, LPWSTR* argv);
    HRESULT PreMessageLoop(int showCmd);
    void RunMessageLoop() { m_logic.RunMessageLoop(); }
    HRESULT PostMessageLoop();
    HRESULT InitializeSecurity();
    LONG Lock();
    LONG Unlock();

    bool RegisterHandlers();
    static BOOL WINAPI ConsoleHandlerRoutine(DWORD dwCtrlType);
    static DWORD WINAPI HandlerEx(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

    // Registration of the instance's AppID, class, service and device-key
    // values (j82_service_registration.cpp).
    HRESULT RegisterAppId(bool bService);
    HRESULT UnregisterAppId();
    HRESULT RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID);
    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID);
    HRESULT SetCLSID();
    BOOL Install();
    BOOL Uninstall();
    BOOL IsInstalled();
    void AddCommonRGSReplacements(CRegObject& registrar);

    CPYRHALServiceModuleT<CPYRHALScanner> m_logic;

private:
    static void WINAPI ServiceMainEntry(DWORD argc, LPWSTR* argv);
    // HKCR, or HKCU's classes under per-user registration, with the path
    // prefix that goes before a classes key.
    HKEY ClassesRoot(std::u16string& prefix) const;
    HRESULT RunScript(unsigned id, bool registering);
    // After a delete: waits, bounded, until the service is gone.
    bool WaitForServiceDeletion();
    static CPYRHALJ82ServiceModule* s_this;
    bool m_bPerUser = false;
    DWORD m_dwServiceExitCode = 0;
};
