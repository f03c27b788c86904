// The library's COM exports and its registration.
#include "tests/fakes/diag_server/fake_diag_server.h"

#include "platform/com/atl/atl.h"
#include "platform/files/modules.h"
#include "platform/registry/registry.h"
#include "tests/fakes/diag_server/fake_config_object.h"
#include "tests/fakes/diag_server/fake_diag_state.h"

namespace {

// Counts every instance request and can fail it.
class CFakeDiagFactory : public CComClassFactory<CFakeDiagConfig> {
public:
    // Clears the output first, so a scripted failure returns a null pointer. In that case no
    // server object is constructed.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object != nullptr) *object = nullptr;
        const HRESULT hr = fake_diag::EnterCall(fake_diag::Call::CreateInstance);
        if (FAILED(hr)) return hr;
        return CComClassFactory<CFakeDiagConfig>::CreateInstance(outer, iid, object);
    }
};

LSTATUS SetText(HKEY key, LPCWSTR name, const std::u16string& text)
{
    // The size is in bytes and includes the terminating null, as REG_SZ data should: "Both" is
    // stored as (4 + 1) * 2 = 10 bytes.
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

}  // namespace

extern "C" J82_FAKE_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_LumDiagConfig)) return CLASS_E_CLASSNOTAVAILABLE;
    // The NoLock wrapper keeps the factory out of the module's lock count, so a client that holds
    // on to the factory does not by itself keep the library loaded.
    return CreateComObject<CComObjectNoLock<CFakeDiagFactory>>(iid, object);
}

extern "C" J82_FAKE_API HRESULT DllCanUnloadNow() { return CAtlModule::DllCanUnloadNow(); }

extern "C" J82_FAKE_API HRESULT DllRegisterServer() { return fake_diag::Register(); }

namespace fake_diag {

HRESULT Register()
{
    WCHAR path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(ThisModuleHandle(), path, MAX_PATH);
    // GetModuleFileNameW returns the full buffer size when the path was cut short, so a length of
    // MAX_PATH is refused instead of registering a truncated path.
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    WCHAR clsid[kGuidTextLength + 1];
    StringFromGUID2(CLSID_LumDiagConfig, clsid, kGuidTextLength + 1);
    const std::u16string keyName = u"SOFTWARE\\Classes\\CLSID\\" + std::u16string(clsid) + u"\\InprocServer32";
    HKEY key = nullptr;
    // Opens the key if it already exists, so registering again overwrites the earlier values.
    LSTATUS status =
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
    // A null name writes the key's default value, where COM looks for the library's path.
    status = SetText(key, nullptr, std::u16string(path, length));
    if (status == ERROR_SUCCESS) status = SetText(key, u"ThreadingModel", u"Both");
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

}  // namespace fake_diag
