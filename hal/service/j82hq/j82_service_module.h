#pragma once

// The process module of J82HQ: the ATL service module with the service's
// own logic embedded. One static object per process (the program's).
#include <atomic>
#include <string>

#include "hal/service/j82hq/pyr_hal_service_module.h"
#include "hal/service/pyr_hal_scanner.h"
#include "platform/com/atl/atl.h"
#include "platform/com/atl/com_service_module.h"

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

    // Registration of the instance's AppID and class (local-server keys).
    HRESULT RegisterAppId(bool bService);
    HRESULT RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID);
    HRESULT UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID);

    CPYRHALServiceModuleT<CPYRHALScanner> m_logic;

private:
    static void WINAPI ServiceMainEntry(DWORD argc, LPWSTR* argv);
    HKEY ClassesRoot(std::u16string& prefix) const;
    static CPYRHALJ82ServiceModule* s_this;
    bool m_bPerUser = false;
    DWORD m_dwServiceExitCode = 0;
};
