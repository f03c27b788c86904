// The adapter module and its exports.
#include "launcher/ak4hal_module.h"

#include <string>

#include "launcher/hardware_interface.h"
#include "launcher/j82_scanner.h"
#include "platform/base/resources.h"
#include "platform/base/string_table.h"
#include "platform/base/thread_locale.h"
#include "platform/base/wide_string.h"
#include "platform/com/atl/dll_install.h"
#include "platform/com/atl/module_type_library.h"
#include "platform/com/atl/registry_script.h"
#include "platform/com/guid_text.h"
#include "platform/files/modules.h"

namespace {

CAK4HALModule g_module;
const platform::ModuleStringTable g_strings{{100, u"ScannerAK4HAL"}};

// ModulePath's buffer has one unit more than this and starts zeroed, so a path that fills all 260
// units still ends in a zero.
constexpr DWORD kMaxModulePath = 260;

// GetModuleHandleW finds a module that is already loaded and adds no reference, so nothing has to
// be released here. When no module of that name is loaded, the handle of the running module is
// used instead.
std::u16string ModulePath()
{
    HMODULE module = GetModuleHandleW(u"AKJ82.dll");
    if (module == nullptr) module = ThisModuleHandle();
    WCHAR path[kMaxModulePath + 1] = {};
    const DWORD length = GetModuleFileNameW(module, path, kMaxModulePath);
    return std::u16string(path, length < kMaxModulePath ? length : kMaxModulePath);
}

// Registration and unregistration fill the class script from this one set, so removal resolves to
// the same keys that were written.
void AddClassReplacements(CRegObject& registrar)
{
    registrar.AddReplacement(u"SHORT_NAME", u"J82");
    registrar.AddReplacement(u"APPID", GuidText(APPID_AKJ82).c_str());
    registrar.AddReplacement(u"AK4HAL_CLSID", GuidText(CLSID_Scanner_J82).c_str());
    registrar.AddReplacement(u"TLB_ID", GuidText(LIBID_J82AK4HALLib).c_str());
    registrar.AddReplacement(u"IID", GuidText(IID_IHardwareInterface).c_str());
    registrar.AddReplacement(u"MODULE", ModulePath().c_str());
    // The same value as CATID_AK4HardwareModule, written out as text; the two must change
    // together.
    registrar.AddReplacement(u"AK4_MODULE_CATEGORY_ID", u"{7E8EE208-5384-4bcf-8DA0-5F4ECA43D2A0}");
}

void AddAppIdReplacements(CRegObject& registrar)
{
    registrar.AddReplacement(u"APPID", GuidText(APPID_AKJ82).c_str());
    registrar.AddReplacement(u"PD_AK4HAL_NAME", u"AKJ82");
}

// Registration runs under the system default locale, restored after.
class SystemLocaleScope {
public:
    // The initializer list saves the old locale before the body replaces it.
    SystemLocaleScope() : m_previous(GetThreadLocale()) { SetThreadLocale(LOCALE_SYSTEM_DEFAULT); }
    ~SystemLocaleScope() { SetThreadLocale(m_previous); }

private:
    LCID m_previous;
};

}  // namespace

HRESULT CAK4HALModule::DllCanUnloadNow() { return CAtlModule::DllCanUnloadNow(); }

// The result pointer is cleared before the class check, so a caller asking for an unknown class
// gets null along with the error.
HRESULT CAK4HALModule::DllGetClassObject(const GUID& clsid, const GUID& iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_Scanner_J82)) return CLASS_E_CLASSNOTAVAILABLE;
    return CComClassFactory<CJ82_Scanner>::CreateClassObject(iid, object);
}

// Runs AppID, classes, type library in that order and stops at the first failure; entries written
// by earlier steps stay in place.
HRESULT CAK4HALModule::DllRegisterServer()
{
    // Declared first and so destroyed last: the locale comes back after both registrars are gone,
    // on early returns too.
    SystemLocaleScope locale;
    CRegObject appId;
    AddAppIdReplacements(appId);
    HRESULT hr = appId.ResourceRegister(ThisModuleHandle(), IDR_AKJ82_APPID);
    if (FAILED(hr)) return hr;
    CRegObject classes;
    AddClassReplacements(classes);
    hr = classes.ResourceRegister(ThisModuleHandle(), IDR_AKJ82_CLASS);
    if (FAILED(hr)) return hr;
    return AtlRegisterTypeLib(ThisModuleHandle(), nullptr);
}

// Goes on after a failed step so that as much as possible is removed. The first failure is the one
// returned: classes, then type library, then AppID.
HRESULT CAK4HALModule::DllUnregisterServer()
{
    SystemLocaleScope locale;
    CRegObject classes;
    AddClassReplacements(classes);
    HRESULT hr = classes.ResourceUnregister(ThisModuleHandle(), IDR_AKJ82_CLASS);
    const HRESULT typeLibrary = AtlUnRegisterTypeLib(ThisModuleHandle(), nullptr);
    if (SUCCEEDED(hr)) hr = typeLibrary;
    CRegObject appId;
    AddAppIdReplacements(appId);
    const HRESULT appIdResult = appId.ResourceUnregister(ThisModuleHandle(), IDR_AKJ82_APPID);
    return FAILED(hr) ? hr : appIdResult;
}

HRESULT CAK4HALModule::DllInstall(BOOL install, const WCHAR* commandLine)
{
    return AtlDllInstall(*this, install, commandLine);
}

#define J82_AKJ82_EXPORT extern "C" __attribute__((visibility("default")))

// The exports carry no logic of their own and forward to the one module object.
J82_AKJ82_EXPORT HRESULT DllCanUnloadNow() { return g_module.DllCanUnloadNow(); }
J82_AKJ82_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    return g_module.DllGetClassObject(clsid, iid, object);
}
J82_AKJ82_EXPORT HRESULT DllInstall(BOOL install, LPCWSTR commandLine)
{
    return g_module.DllInstall(install, commandLine);
}
J82_AKJ82_EXPORT HRESULT DllRegisterServer() { return g_module.DllRegisterServer(); }
J82_AKJ82_EXPORT HRESULT DllUnregisterServer() { return g_module.DllUnregisterServer(); }
