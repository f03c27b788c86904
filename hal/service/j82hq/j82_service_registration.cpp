// Registration of one instance: its AppID (with LocalService and the
// permissions when it runs as a service), its one COM class with the
// ProgIDs, the Windows service, and the device-key values through which the
// other deliverables find it.
#include <array>

#include "hal/service/j82hq/app_id_permissions.h"
#include "hal/service/j82hq/hal_registration_resources.h"
#include "hal/service/j82hq/j82_service_module.h"
#include "platform/windows/message_box.h"
#include "support/utilities/format_utils.h"

namespace {

// How long an uninstall waits for a running service that was only marked
// for delete to stop and go.
constexpr DWORD kServiceDeletionWaitMs = 30000;
// With a limit of 30000 ms this allows at most about 600 looks.
constexpr DWORD kDeletionPollMs = 50;

// The stored size includes the terminator, which the strict readers of these values insist on: a
// text of 5 characters is written as (5 + 1) * 2 = 12 bytes.
LSTATUS SetStringValue(HKEY key, const WCHAR* name, const std::u16string& text)
{
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// Gives the braced upper-case form of 38 characters, which fits the 64-character buffer with its
// terminator.
std::u16string GuidText(const GUID& guid)
{
    WCHAR text[64] = {};
    FormatBuffer(text, 64, u"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2, guid.Data3,
                 guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                 guid.Data4[6], guid.Data4[7]);
    return text;
}

}  // namespace

// The prefix ends in a backslash so that a key name can be appended directly: "AppID" becomes
// Software\Classes\AppID per user and stays AppID for the machine. The returned root is a
// predefined handle that callers do not close.
HKEY CPYRHALJ82ServiceModule::ClassesRoot(std::u16string& prefix) const
{
    prefix = m_bPerUser ? u"Software\\Classes\\" : u"";
    return m_bPerUser ? HKEY_CURRENT_USER : HKEY_CLASSES_ROOT;
}

void CPYRHALJ82ServiceModule::AddCommonRGSReplacements(CRegObject& registrar)
{
    registrar.AddReplacement(u"APPID", m_logic.m_strAppId.c_str());
}

// Registering and unregistering use the same replacements, so the removal expands to the same keys
// that the registration wrote.
HRESULT CPYRHALJ82ServiceModule::RunScript(unsigned id, bool registering)
{
    CRegObject registrar;
    AddCommonRGSReplacements(registrar);
    // The program's path quoted: installed under the program files folder
    // it holds blanks, and an unquoted server path is read up to the first
    // blank that ends a file name.
    const std::u16string quotedModule = u"\"" + m_logic.m_strModulePath + u"\"";
    // The array size must follow the entries: a larger number leaves pairs with null pointers,
    // which the loop below would dereference.
    const std::array<std::pair<const WCHAR*, const std::u16string*>, 7> replacements{{
        {u"HAL_NAME", &m_logic.m_strBaseName},
        {u"SHORT_NAME", &m_logic.m_strModelName},
        {u"INSTANCE_NUMBER", &m_logic.m_strInstanceNumber},
        {u"HAL_CLSID", &m_logic.m_strClsid},
        {u"TLB_ID", &m_logic.m_strTypeLibId},
        {u"MODULE", &quotedModule},
        {u"PYR_HAL_CATEGORY_ID", &m_logic.m_strCategoryId},
    }};
    for (const auto& [name, value] : replacements) registrar.AddReplacement(name, value->c_str());
    HMODULE module = ThisModuleHandle();
    return registering ? registrar.ResourceRegister(module, id) : registrar.ResourceUnregister(module, id);
}

// Removes an existing service first, then writes the AppID, and for a service adds LocalService,
// the permissions and the service itself. The order leaves the service until its AppID is
// complete.
HRESULT CPYRHALJ82ServiceModule::RegisterAppId(bool bService)
{
    HRESULT rc = S_OK;
    CPYRHALServiceModuleT<CPYRHALScanner>* logic = &m_logic;
    FUNC_TRACE_OF(logic, u"CPYRHALServiceModuleT::RegisterAppId");
    FUNC_TRACE_INPUT_OF(logic, SetReturnHRESULT, &rc, u"bool bService = %d", bService ? 1 : 0);
    // The lambda lets each early return end in one place, where the result is traced before it is
    // handed back.
    rc = [&]() -> HRESULT {
        // Also done for a plain registration, so that a switch away from service mode leaves no
        // service behind. Uninstall answers TRUE when there is none.
        if (!Uninstall()) return E_FAIL;
        HRESULT hr = RunScript(IDR_J82HQ_APPID, true);
        if (FAILED(hr)) return hr;
        std::u16string prefix;
        HKEY root = ClassesRoot(prefix);
        HKEY appIds = nullptr;
        LSTATUS status = RegOpenKeyExW(root, (prefix + u"AppID").c_str(), 0, KEY_WRITE, &appIds);
        if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
        HKEY key = nullptr;
        // Opens the key, or creates it if the script did not.
        status = RegCreateKeyExW(appIds, m_logic.m_strAppId.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key,
                                 nullptr);
        RegCloseKey(appIds);
        if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
        // Start reads the presence of this value as service mode, so a leftover from an earlier
        // service registration must go.
        RegDeleteValueW(key, u"LocalService");
        if (!bService) {
            RegCloseKey(key);
            return S_OK;
        }
        status = SetStringValue(key, u"LocalService", m_szServiceName);
        std::vector<BYTE> permissions;
        // A token without a valid user fails the registration (it is no
        // success code that lets the class be registered).
        if (status == ERROR_SUCCESS) hr = BuildAppIdPermissions(permissions);
        // Both values get the same bytes. After a failed write the second one is skipped and the
        // status carries the error out.
        if (status == ERROR_SUCCESS && hr == S_OK) {
            RegDeleteValueW(key, u"LaunchPermission");
            RegDeleteValueW(key, u"AccessPermission");
            for (const WCHAR* name : {u"LaunchPermission", u"AccessPermission"}) {
                if (status == ERROR_SUCCESS) {
                    status = RegSetValueExW(key, name, 0, REG_BINARY, permissions.data(),
                                            static_cast<DWORD>(permissions.size()));
                }
            }
        }
        RegCloseKey(key);
        // The registry error is tested first because in that case hr may still hold the success of
        // the script.
        if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
        // A success code other than S_OK is turned into E_FAIL; the caller tests with SUCCEEDED
        // and would otherwise go on to register the class.
        if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
        return Install() ? S_OK : E_FAIL;
    }();
    if (funcTrace_ != nullptr) funcTrace_->Trace(u"rc = 0x%08X", static_cast<DWORD>(rc));
    FUNC_TRACE_END();
    return rc;
}

// Undoes RegisterAppId with the service first, so that a service that cannot be removed keeps its
// AppID. If the AppID key is already missing, the result is 0x80070002 and the script does not
// run.
HRESULT CPYRHALJ82ServiceModule::UnregisterAppId()
{
    if (!Uninstall()) return E_FAIL;
    std::u16string prefix;
    HKEY root = ClassesRoot(prefix);
    HKEY appIds = nullptr;
    LSTATUS status = RegOpenKeyExW(root, (prefix + u"AppID").c_str(), 0, KEY_WRITE, &appIds);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    HKEY key = nullptr;
    status = RegOpenKeyExW(appIds, m_logic.m_strAppId.c_str(), 0, KEY_WRITE, &key);
    RegCloseKey(appIds);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(status);
    // RegisterAppId writes this value in code rather than through the script, so it is removed in
    // code as well.
    RegDeleteValueW(key, u"LocalService");
    RegCloseKey(key);
    return RunScript(IDR_J82HQ_APPID, false);
}

HRESULT CPYRHALJ82ServiceModule::RegisterServer(BOOL bRegTypeLib, const CLSID* pCLSID)
{
    HRESULT hr = S_OK;
    CPYRHALServiceModuleT<CPYRHALScanner>* logic = &m_logic;
    FUNC_TRACE_OF(logic, u"CPYRHALServiceModuleT::RegisterServer");
    FUNC_TRACE_INPUT_OF(logic, SetReturnHRESULT, &hr, u"BOOL bRegTypeLib = %d, const CLSID* pCLSID = 0x%08X",
                        bRegTypeLib, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pCLSID)));
    // The class of the running instance only, whatever the arguments; the
    // type libraries are the installation's.
    hr = RunScript(IDR_J82HQ_CLASS, true);
    // The result is not looked at: an instance without a device key can still have its class
    // registered.
    if (SUCCEEDED(hr)) SetCLSID();
    if (funcTrace_ != nullptr) funcTrace_->Trace(u"hr = 0x%08X", static_cast<DWORD>(hr));
    FUNC_TRACE_END();
    return hr;
}

HRESULT CPYRHALJ82ServiceModule::UnregisterServer(BOOL bUnRegTypeLib, const CLSID* pCLSID)
{
    HRESULT hr = S_OK;
    CPYRHALServiceModuleT<CPYRHALScanner>* logic = &m_logic;
    FUNC_TRACE_OF(logic, u"CPYRHALServiceModuleT::UnregisterServer");
    FUNC_TRACE_INPUT_OF(logic, SetReturnHRESULT, &hr, u"BOOL bUnRegTypeLib = %d, const CLSID* pCLSID = 0x%08X",
                        bUnRegTypeLib, static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pCLSID)));
    // Takes back what the class script wrote; the values that SetCLSID stored in the device key
    // stay.
    hr = RunScript(IDR_J82HQ_CLASS, false);
    FUNC_TRACE_END();
    return hr;
}

// Writes into the device key the values that describe this instance. E_FAIL means that the key
// path is empty or the key cannot be opened; nothing is created in its place.
HRESULT CPYRHALJ82ServiceModule::SetCLSID()
{
    CPYRHALServiceModuleT<CPYRHALScanner>* logic = &m_logic;
    FUNC_TRACE_OF(logic, u"CPYRHALScannerServiceModule::SetCLSID");
    (void)funcTrace_;
    HKEY key = nullptr;
    // An empty path has to be caught here, because opening an empty subkey name would give
    // HKEY_LOCAL_MACHINE itself. The 64-bit view is the one that ReadDeviceKeyString reads,
    // whatever the bitness of the process.
    if (m_logic.m_strDeviceKeyPath.empty() ||
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, m_logic.m_strDeviceKeyPath.c_str(), 0,
                      KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        FUNC_TRACE_END();
        return E_FAIL;
    }
    const std::pair<const WCHAR*, std::u16string> texts[] = {
        {u"HAL_CLSID", GuidText(m_logic.m_clsidInstance)},
        {u"INPROC_CLSID", u"{0E54940D-BEBE-4CF6-A215-992353136FB9}"},
        {u"CONFIG_UI", u"J82UI.dll"},
        {u"WIA_DRIVER", u"J82WIAT.DLL"},
        {u"WIA_UI", u"J82WUI.DLL"},
        {u"FIRMWARE_UPDATER", u"PYRFWUpdQT57.exe"},
        {u"COLOR_QA", u"ColorQA.xml"},
    };
    // A failed write does not change the answer.
    for (const auto& [name, text] : texts) SetStringValue(key, name, text);
    const DWORD escape = 0;
    RegSetValueExW(key, u"STI_ESC", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&escape), sizeof escape);
    SetStringValue(key, u"IMAGE_PROCESSING", u"OEM1");
    RegCloseKey(key);
    FUNC_TRACE_END();
    return S_OK;
}

// TRUE needs both the manager and the service to open. A failed open answers FALSE whatever its
// reason, and Uninstall and WaitForServiceDeletion take that as no service.
BOOL CPYRHALJ82ServiceModule::IsInstalled()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return FALSE;
    SC_HANDLE service = OpenServiceW(manager, m_szServiceName, SERVICE_QUERY_CONFIG);
    if (service != nullptr) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    // The handle is closed by now; only its being null or not is used.
    return service != nullptr ? TRUE : FALSE;
}

// Creates the service under the instance's name. An existing one counts as success and its
// settings are left alone; RegisterAppId calls Uninstall beforehand so that a fresh one is made.
BOOL CPYRHALJ82ServiceModule::Install()
{
    BOOL rc = FALSE;
    CPYRHALServiceModuleT<CPYRHALScanner>* logic = &m_logic;
    FUNC_TRACE_OF(logic, u"CPYRHALServiceModuleT::Install");
    if (funcTrace_ != nullptr) funcTrace_->Trace(u"void");
    rc = [&]() -> BOOL {
        if (IsInstalled()) return TRUE;
        const std::u16string& path = m_logic.m_strModulePath;
        if (path.empty() || path.size() >= 260) return FALSE;
        // The quotes keep blanks in the folder names from splitting the service's command line.
        const std::u16string quoted = u"\"" + path + u"\"";
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager == nullptr) {
            MessageBoxW(nullptr, u"Could not open Service Manager", m_szServiceName, MB_OK);
            return FALSE;
        }
        // The dependency list must end in two zeros: one is written here and the literal adds the
        // other. RPCSS has to run before a COM server can start.
        static const WCHAR kDependencies[] = u"RPCSS\0";
        SC_HANDLE service = CreateServiceW(manager, m_szServiceName, m_szServiceName, SERVICE_ALL_ACCESS,
                                           SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                           quoted.c_str(), nullptr, nullptr, kDependencies, nullptr, nullptr);
        if (service == nullptr) {
            CloseServiceHandle(manager);
            MessageBoxW(nullptr, u"Could not start service", m_szServiceName, MB_OK);
            return FALSE;
        }
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return TRUE;
    }();
    if (funcTrace_ != nullptr) funcTrace_->Trace(u"rc = 0x%08X", static_cast<DWORD>(rc));
    FUNC_TRACE_END();
    return rc;
}

// Returns TRUE once the service can no longer be found, which includes the case that it never
// existed. A failed stop does not prevent the delete.
BOOL CPYRHALJ82ServiceModule::Uninstall()
{
    if (!IsInstalled()) return TRUE;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        MessageBoxW(nullptr, u"Could not open Service Manager", m_szServiceName, MB_OK);
        return FALSE;
    }
    SC_HANDLE service = OpenServiceW(manager, m_szServiceName, SERVICE_STOP | DELETE);
    if (service == nullptr) {
        CloseServiceHandle(manager);
        MessageBoxW(nullptr, u"Could not open service", m_szServiceName, MB_OK);
        return FALSE;
    }
    SERVICE_STATUS status{};
    // An inactive service, or one that is already stopping, is an expected failure and shows no
    // message. The state can be read after ERROR_SERVICE_CANNOT_ACCEPT_CTRL because the call fills
    // in the status for that error too.
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        const DWORD error = GetLastError();
        const bool stopping = error == ERROR_SERVICE_CANNOT_ACCEPT_CTRL &&
                              status.dwCurrentState == SERVICE_STOP_PENDING;
        if (error != ERROR_SERVICE_NOT_ACTIVE && !stopping) {
            MessageBoxW(nullptr, u"Could not stop service", m_szServiceName, MB_OK);
        }
    }
    const BOOL deleted = DeleteService(service);
    // Both handles must be closed before the wait, since a service marked for delete does not
    // disappear while a handle to it is open.
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    if (!deleted) {
        MessageBoxW(nullptr, u"Could not delete service", m_szServiceName, MB_OK);
        return FALSE;
    }
    // A service that still ran is only marked for delete: a registration
    // that installs it again right after must find it gone.
    return WaitForServiceDeletion() ? TRUE : FALSE;
}

bool CPYRHALJ82ServiceModule::WaitForServiceDeletion()
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (!IsInstalled()) return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to
        // 0x00000010 it gives 0x20, or 32 ms.
        if (GetTickCount() - start >= kServiceDeletionWaitMs) {
            CPYRHALServiceModuleT<CPYRHALScanner>* logic = &m_logic;
            (void)logic;
            LogEvent(u"The service %s is still marked for delete", m_szServiceName);
            return false;
        }
        Sleep(kDeletionPollMs);
    }
}
