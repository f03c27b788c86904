// The library's COM entry points and its registration: VBuffer, RasterBlocks
// and RasterBlockDescriptor, each an in-process class registered as
// "RasterBuffers.dll" in the library's folder.
#include <string>

#include "platform/base/resources.h"
#include "platform/com/atl/atl.h"
#include "platform/files/modules.h"
#include "platform/registry/registry.h"
#include "rasterbuffers/raster_block_descriptor.h"
#include "rasterbuffers/raster_blocks.h"
#include "rasterbuffers/vbuffer.h"

// C linkage keeps the names unmangled and default visibility exports them even from a build that
// hides symbols, so a loader can find them by name.
#define J82_RASTER_BUFFERS_API extern "C" __attribute__((visibility("default")))

namespace {

// Class lookup, registration and unregistration all walk one table of these, so a new row is
// served and registered alike.
struct ServedClass {
    const CLSID* clsid;
    const char16_t* description;
    HRESULT (*classObject)(REFIID iid, void** object);
};

const ServedClass kClasses[] = {
    {&CLSID_VBuffer, u"VBuffer Class", &CComClassFactory<rasterbuffers::CVBuffer>::CreateClassObject},
    {&CLSID_RasterBlocks, u"RasterBlocks Class", &CComClassFactory<rasterbuffers::CRasterBlocks>::CreateClassObject},
    {&CLSID_RasterBlockDescriptor, u"RasterBlockDescriptor Class",
     &CComClassFactory<rasterbuffers::CRasterBlockDescriptor>::CreateClassObject},
};

constexpr const char16_t* kModuleFileName = u"RasterBuffers.dll";

std::u16string ClassKeyName(REFCLSID clsid)
{
    WCHAR text[kGuidTextLength + 1];
    StringFromGUID2(clsid, text, kGuidTextLength + 1);
    return u"SOFTWARE\\Classes\\CLSID\\" + std::u16string(text);
}

HRESULT ResultOf(LSTATUS status)
{
    // Keeps the Win32 code in the low 16 bits: access denied, 5, becomes 0x80070005.
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

HRESULT SetText(HKEY key, LPCWSTR name, const std::u16string& text)
{
    // The size is in bytes and includes the terminating null: "VBuffer Class" has 13 characters,
    // so (13 + 1) * 2 = 28.
    return ResultOf(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                   static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR))));
}

// Creates the key and sets its default value (and a second named one).
HRESULT WriteKey(const std::u16string& keyName, const std::u16string& defaultValue, LPCWSTR valueName = nullptr,
                 const std::u16string& value = {})
{
    HKEY key = nullptr;
    HRESULT hr = ResultOf(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    if (FAILED(hr)) return hr;
    hr = SetText(key, nullptr, defaultValue);
    if (SUCCEEDED(hr) && valueName != nullptr) hr = SetText(key, valueName, value);
    // Reached whether or not the values were set, so the key does not leak on failure.
    RegCloseKey(key);
    return hr;
}

// The library's registered path: its folder and "RasterBuffers.dll".
HRESULT ServerPath(std::u16string& path)
{
    WCHAR buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(ThisModuleHandle(), buffer, MAX_PATH);
    // A length of MAX_PATH means the path was cut short, and a cut path must not be registered.
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    std::u16string own(buffer, length);
    const size_t slash = own.find_last_of(u'\\');
    // The backslash is kept: C:\Lib\x.so gives C:\Lib\RasterBuffers.dll. A path without one leaves
    // the bare file name.
    path = (slash == std::u16string::npos ? std::u16string() : own.substr(0, slash + 1)) + kModuleFileName;
    return S_OK;
}

// Goes on after a failure to remove as much as it can, and returns the first error. A key that is
// not there is no error, so this also works on a half-made registration.
HRESULT UnregisterClasses()
{
    HRESULT result = S_OK;
    for (const ServedClass& c : kClasses) {
        // Deletes the subkeys too, so InprocServer32 needs no call of its own.
        const LSTATUS status = RegDeleteTreeW(HKEY_LOCAL_MACHINE, ClassKeyName(*c.clsid).c_str());
        if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND && SUCCEEDED(result)) result = ResultOf(status);
    }
    return result;
}

}  // namespace

J82_RASTER_BUFFERS_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    for (const ServedClass& c : kClasses)
        if (IsEqualCLSID(clsid, *c.clsid)) return c.classObject(iid, object);
    return CLASS_E_CLASSNOTAVAILABLE;
}

J82_RASTER_BUFFERS_API HRESULT DllCanUnloadNow() { return CAtlModule::DllCanUnloadNow(); }

J82_RASTER_BUFFERS_API HRESULT DllRegisterServer()
{
    std::u16string path;
    HRESULT hr = ServerPath(path);
    for (const ServedClass& c : kClasses) {
        // Also catches a failed ServerPath, before any key is written.
        if (FAILED(hr)) break;
        const std::u16string key = ClassKeyName(*c.clsid);
        hr = WriteKey(key, c.description);
        if (SUCCEEDED(hr)) hr = WriteKey(key + u"\\InprocServer32", path, u"ThreadingModel", u"Both");
    }
    // Takes back the classes already written, along with any earlier registration of them. Its
    // result is dropped so that the caller gets the error that stopped the registration.
    if (FAILED(hr)) UnregisterClasses();
    return hr;
}

J82_RASTER_BUFFERS_API HRESULT DllUnregisterServer() { return UnregisterClasses(); }
