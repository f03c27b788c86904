// Registering a type library: its TypeLib key (the version with its help
// text, FLAGS, the file under locale 0 and the library's system kind,
// HELPDIR when one is given) and the Interface keys of the interfaces it
// defines (name, the automation marshaller as proxy/stub, the library and
// its version). Under the machine's classes, or the user's for the
// ...ForUser forms (the merged classes view would write under the user's
// where a key of that name is already there).
#include <string>

#include "platform/base/wide_string.h"
#include "platform/com/guid_text.h"
#include "platform/com/typelib/type_library.h"
#include "platform/registry/registry.h"

namespace {

using namespace platform::com::typelib;

// Any kind but SYS_WIN32 gives win64. The result is the last part of the file's key path, and
// LoadRegTypeLib looks for exactly these two names.
const char16_t* SystemKindName(SYSKIND kind) { return kind == SYS_WIN32 ? u"win32" : u"win64"; }

// Interfaces get the automation marshaller's proxy/stub class.
constexpr const char16_t* kAutomationProxyStub = u"{00020424-0000-0000-C000-000000000046}";

// Both parts are decimal, so major 1 and minor 10 give "1.10". LoadRegTypeLib builds its key the
// same way; a new form here must be made there too, or registered libraries are no longer found.
std::u16string VersionText(WORD major, WORD minor)
{
    return platform::Widen(std::to_string(major) + "." + std::to_string(minor));
}

// Creates the key and its missing parents, or opens the one that is there, so registering again
// overwrites the old value. A null name sets the key's default value.
bool SetText(HKEY root, const std::u16string& path, const char16_t* name, const std::u16string& value)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // The size is in bytes and takes in the ending null: "1.0" is (3 + 1) * 2 = 8 bytes.
    const LSTATUS status = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                                          static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    return status == ERROR_SUCCESS;
}

// Asks only for the subkey at index 0, which is enough to tell none from some. A key that can't be
// opened counts as having none.
bool KeyHasSubkeys(HKEY root, const std::u16string& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    char16_t name[256];
    DWORD length = 256;
    const bool any = RegEnumKeyExW(key, 0, name, &length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return any;
}

// Writes the TypeLib keys first and the Interface keys after them, stopping at the first failed
// write with TYPE_E_REGISTRYACCESS. Keys written up to then stay; nothing is rolled back.
HRESULT Register(HKEY root, const std::u16string& prefix, ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDir)
{
    if (library == nullptr || fullPath == nullptr) return E_INVALIDARG;
    TLIBATTR* attributes = nullptr;
    HRESULT hr = library->GetLibAttr(&attributes);
    if (FAILED(hr)) return hr;
    const std::u16string libid = GuidText(attributes->guid);
    const std::u16string version = VersionText(attributes->wMajorVerNum, attributes->wMinorVerNum);
    const SYSKIND system = attributes->syskind;
    // The attributes must not be used once given back, so the identifier, version and system kind
    // are copied out first.
    library->ReleaseTLibAttr(attributes);
    BSTR help = nullptr;
    // Index -1 asks for the library's own texts rather than one type's. The result isn't checked:
    // if help stays null, an empty text is stored.
    library->GetDocumentation(-1, nullptr, &help, nullptr, nullptr);
    const std::u16string versionKey = prefix + u"TypeLib\\" + libid + u"\\" + version;
    bool ok = SetText(root, versionKey, nullptr, help != nullptr ? std::u16string(help) : std::u16string());
    SysFreeString(help);
    ok = ok && SetText(root, versionKey + u"\\FLAGS", nullptr, u"0");
    ok = ok && SetText(root, versionKey + u"\\0\\" + SystemKindName(system), nullptr, fullPath);
    if (helpDir != nullptr) ok = ok && SetText(root, versionKey + u"\\HELPDIR", nullptr, helpDir);
    if (!ok) return TYPE_E_REGISTRYACCESS;

    // The cast is unchecked, so only a library made as a TypeLibrary may be registered.
    auto* own = static_cast<TypeLibrary*>(library);
    for (const TypeDescription& type : own->Description().types) {
        if (type.kind != TypeKind::Dispatch && type.kind != TypeKind::Interface) continue;
        const std::u16string key = prefix + u"Interface\\" + GuidText(ToGuid(type.guid));
        ok = SetText(root, key, nullptr, Wide(type.name)) &&
             SetText(root, key + u"\\ProxyStubClsid32", nullptr, kAutomationProxyStub) &&
             SetText(root, key + u"\\TypeLib", nullptr, libid) &&
             SetText(root, key + u"\\TypeLib", u"Version", version);
        if (!ok) return TYPE_E_REGISTRYACCESS;
    }
    return S_OK;
}

HRESULT Unregister(HKEY root, const std::u16string& prefix, REFGUID libid, WORD major, WORD minor)
{
    const std::u16string libraryKey = prefix + u"TypeLib\\" + GuidText(libid);
    const std::u16string versionKey = libraryKey + u"\\" + VersionText(major, minor);
    HKEY key = nullptr;
    // A version that isn't registered under this root ends here, before anything is deleted.
    if (RegOpenKeyExW(root, versionKey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
    RegCloseKey(key);
    // The Interface keys that name this library and version.
    ITypeLib* library = nullptr;
    // This must come before the version key is deleted, since LoadRegTypeLib finds the file
    // through the registry. If the library can't be loaded, its Interface keys stay and the
    // version key is still removed.
    if (SUCCEEDED(LoadRegTypeLib(libid, major, minor, 0, &library))) {
        for (const TypeDescription& type : static_cast<TypeLibrary*>(library)->Description().types) {
            if (type.kind != TypeKind::Dispatch && type.kind != TypeKind::Interface) continue;
            RegDeleteTreeW(root, (prefix + u"Interface\\" + GuidText(ToGuid(type.guid))).c_str());
        }
        library->Release();
    }
    RegDeleteTreeW(root, versionKey.c_str());
    // Other versions share the library's key, so it goes only when the last of them is gone.
    if (!KeyHasSubkeys(root, libraryKey)) RegDeleteTreeW(root, libraryKey.c_str());
    return S_OK;
}

}  // namespace

HRESULT RegisterTypeLib(ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDir)
{
    return Register(HKEY_LOCAL_MACHINE, u"Software\\Classes\\", library, fullPath, helpDir);
}

HRESULT RegisterTypeLibForUser(ITypeLib* library, LPCOLESTR fullPath, LPCOLESTR helpDir)
{
    return Register(HKEY_CURRENT_USER, u"Software\\Classes\\", library, fullPath, helpDir);
}

// The locale and system kind are ignored: the whole version key goes, with every system kind below
// it.
HRESULT UnRegisterTypeLib(REFGUID libid, WORD major, WORD minor, LCID, SYSKIND)
{
    return Unregister(HKEY_LOCAL_MACHINE, u"Software\\Classes\\", libid, major, minor);
}

HRESULT UnRegisterTypeLibForUser(REFGUID libid, WORD major, WORD minor, LCID, SYSKIND)
{
    return Unregister(HKEY_CURRENT_USER, u"Software\\Classes\\", libid, major, minor);
}
