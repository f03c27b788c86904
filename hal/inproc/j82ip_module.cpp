// The module and its exports.
#include "hal/inproc/j82ip_module.h"
#include "platform/com/guid_text.h"

#include <string>

#include "hal/api/j82_inproc_ids.h"
#include "hal/inproc/module_path.h"
#include "hal/inproc/pyr_hal_j82_inproc.h"
#include "platform/base/resources.h"
#include "platform/base/string_table.h"
#include "platform/base/wide_string.h"
#include "platform/com/atl/dll_install.h"
#include "platform/com/atl/module_type_library.h"
#include "platform/com/atl/registry_script.h"
#include "support/diagnostics/diag_sink.h"
#include "support/utilities/driver_path.h"
#include "support/utilities/module_info.h"

// Enters the class in ATL's object map, where AtlGetClassObject looks it up by CLSID.
OBJECT_ENTRY_AUTO(CLSID_PYRHALJ82InProc, CPYRHALJ82InProc)

namespace {

// The exports at the end of the file forward to this one object, which has no data members of its
// own.
CPYRHALJ82InProcModule g_module;
const platform::ModuleStringTable g_strings{{IDS_PROJNAME, u"J82IP"}};

// Counted without the terminating zero. AddClassReplacements adds one for it, so a path of exactly
// 260 characters still fits.
constexpr DWORD kMaxModulePath = 260;

// Runs as the library is loaded, before a client can call an export, so the module handle is set
// before registration code needs resources.
__attribute__((constructor)) void OnProcessAttach()
{
    SetModuleInstance(ThisModuleHandle());
    PrependDriverFolderToPath(u"Lumexa2010");
}

// Shared by registration and unregistration, so that both run the AppID script with the same
// values.
void AddAppIdReplacements(CRegObject& registrar)
{
    registrar.AddReplacement(u"APPID", GuidText(APPID_PYRHALJ82InProc).c_str());
    registrar.AddReplacement(u"PD_INPROC_NAME", u"J82IP");
}

// Fails with E_FAIL when no module named J82IP.dll is loaded or its path is too long, since the
// class script needs the full path for MODULE. Unregistration needs it too, as it runs the same
// script.
HRESULT AddClassReplacements(CRegObject& registrar)
{
    const std::u16string module = LoadedModulePath(u"J82IP.dll", kMaxModulePath + 1);
    if (module.empty()) return E_FAIL;
    registrar.AddReplacement(u"SHORT_NAME", u"J82");
    registrar.AddReplacement(u"APPID", GuidText(APPID_PYRHALJ82InProc).c_str());
    registrar.AddReplacement(u"HAL_CLSID", GuidText(CLSID_PYRHALJ82InProc).c_str());
    registrar.AddReplacement(u"TLB_ID", GuidText(LIBID_PYRHALJ82InProcLib).c_str());
    registrar.AddReplacement(u"MODULE", module.c_str());
    registrar.AddReplacement(u"PYR_MODULE_CATEGORY_ID", GuidText(CATID_PYRModule).c_str());
    return S_OK;
}

// The merged proxy/stub: it marshals IPYRHALJ82InProc, which no class
// implements, so it has no class object, no live objects and nothing to
// register.
HRESULT ProxyStubClassObject(REFCLSID, REFIID, void**) { return CLASS_E_CLASSNOTAVAILABLE; }
bool ProxyStubHasObjects() { return false; }
HRESULT RegisterProxyStub() { return S_OK; }
HRESULT UnregisterProxyStub() { return S_OK; }

// Works in the order type library, AppID script, class script and stops at the first failure.
// Steps already done are not undone.
HRESULT RegisterModule()
{
    HRESULT hr = AtlRegisterTypeLib(ThisModuleHandle(), nullptr);
    if (FAILED(hr)) return hr;
    CRegObject appId;
    AddAppIdReplacements(appId);
    hr = appId.ResourceRegister(ThisModuleHandle(), IDR_J82IP_APPID);
    if (FAILED(hr)) return hr;
    CRegObject classes;
    hr = AddClassReplacements(classes);
    if (FAILED(hr)) return hr;
    return classes.ResourceRegister(ThisModuleHandle(), IDR_J82IP_CLASS);
}

// Unlike registration, this goes on after a failure, so that one missing part does not leave the
// others registered. Without a module path only the class script is skipped. The first failure is
// returned, in the order class, AppID, type library.
HRESULT UnregisterModule()
{
    CRegObject classes;
    HRESULT hr = AddClassReplacements(classes);
    if (SUCCEEDED(hr)) hr = classes.ResourceUnregister(ThisModuleHandle(), IDR_J82IP_CLASS);
    CRegObject appId;
    AddAppIdReplacements(appId);
    const HRESULT appIdResult = appId.ResourceUnregister(ThisModuleHandle(), IDR_J82IP_APPID);
    const HRESULT typeLibraryResult = AtlUnRegisterTypeLib(ThisModuleHandle(), nullptr);
    if (FAILED(hr)) return hr;
    return FAILED(appIdResult) ? appIdResult : typeLibraryResult;
}

}  // namespace

// The sink is stopped only once nothing holds the module. While the lock count is above zero the
// answer is S_FALSE and diagnostics go on. A later DllGetClassObject starts the sink again.
HRESULT CPYRHALJ82InProcModule::DllCanUnloadNow()
{
    if (ProxyStubHasObjects()) return S_FALSE;
    if (CAtlModule::GetLockCount() != 0) return S_FALSE;
    StopDiagSink();
    return S_OK;
}

// The sink is started before the lookup, so it is running when the first object is created. Only
// CLASS_E_CLASSNOTAVAILABLE from the proxy/stub passes the request on to ATL's object map; any
// other result would be final.
HRESULT CPYRHALJ82InProcModule::DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    StartDiagSink(u"Lumexa", u"J82IPHAL");
    const HRESULT hr = ProxyStubClassObject(clsid, iid, object);
    if (hr != CLASS_E_CLASSNOTAVAILABLE) return hr;
    return AtlGetClassObject(clsid, iid, object);
}

HRESULT CPYRHALJ82InProcModule::DllRegisterServer()
{
    const HRESULT hr = RegisterModule();
    if (FAILED(hr)) return hr;
    return RegisterProxyStub();
}

HRESULT CPYRHALJ82InProcModule::DllUnregisterServer()
{
    HRESULT hr = UnregisterModule();
    if (FAILED(hr)) return hr;
    hr = RegisterProxyStub();
    if (SUCCEEDED(hr)) hr = UnregisterProxyStub();
    return hr;
}

HRESULT CPYRHALJ82InProcModule::DllInstall(BOOL install, LPCWSTR commandLine)
{
    return AtlDllInstall(*this, install, commandLine);
}

// C linkage keeps the export names unmangled, and default visibility keeps them findable by the
// loader even when the build hides other symbols.
#define J82_J82IP_EXPORT extern "C" __attribute__((visibility("default")))

J82_J82IP_EXPORT HRESULT DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }
J82_J82IP_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return g_module.DllGetClassObject(clsid, iid, object);
}
J82_J82IP_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR commandLine)
{
    return g_module.DllInstall(install, commandLine);
}
J82_J82IP_EXPORT HRESULT DllRegisterServer() { return g_module.DllRegisterServer(); }
J82_J82IP_EXPORT HRESULT DllUnregisterServer() { return g_module.DllUnregisterServer(); }
