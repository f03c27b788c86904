// Loading type libraries: from a library file, from the TYPELIB resource of
// a module (its file holds the library's bytes as they were embedded: the
// loader finds them there, so a module need not be loaded to be read), the
// libraries the stand-in supplies by their file names, and the registered
// ones by their identifier and version.
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/base/resources.h"
#include "platform/base/wide_string.h"
#include "platform/com/guid_text.h"
#include "platform/com/type_info.h"
#include "platform/com/typelib/type_library.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"

namespace platform::com::typelib {

namespace {

struct SuppliedLibrary {
    const char16_t* file;
    GUID libid;
    unsigned resource;
};

// The libraries the system supplies as files of its own (not part of the
// driver stack, which imports them), by file name and identifier, and the
// resources of the platform's own module that hold them (platform/com/typelibs).
const SuppliedLibrary kSupplied[] = {
    {u"PYRHAL.tlb", {0x9BE72FD6, 0x6CEC, 0x4E5F, {0x8F, 0xBF, 0xDD, 0x11, 0xA9, 0x8B, 0x9A, 0x36}}, 1001},
    {u"PYRModule.tlb", {0x47282BA4, 0xC2FA, 0x45B6, {0x90, 0xFC, 0x07, 0x69, 0x5E, 0x85, 0xD4, 0x60}}, 1002},
    {u"PYRMemMgr.tlb", {0xA703AD27, 0x932C, 0x4944, {0xA7, 0x49, 0xD1, 0x9A, 0xE5, 0x8D, 0x6E, 0xBA}}, 1003},
    {u"PYRUIModule.tlb", {0xC572629D, 0xCF30, 0x4457, {0xAD, 0xB2, 0x89, 0xFC, 0x82, 0x57, 0xF3, 0x9E}}, 1004},
};

HRESULT Made(const std::uint8_t* data, size_t size, ITypeLib** library)
{
    std::optional<LibraryDescription> description = LibraryReader(data, size).Read();
    if (!description) return TYPE_E_CANTLOADLIBRARY;
    *library = new TypeLibrary(std::move(*description));
    return S_OK;
}

HRESULT LoadSupplied(const SuppliedLibrary& supplied, ITypeLib** library)
{
    const HMODULE own = ThisModuleHandle();
    HRSRC found = FindResourceW(own, MAKEINTRESOURCEW(supplied.resource), u"TYPELIB");
    if (found == nullptr) return TYPE_E_CANTLOADLIBRARY;
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(own, found)));
    return Made(data, SizeofResource(own, found), library);
}

// The first library embedded in the bytes of a module.
HRESULT FindEmbedded(const std::vector<std::uint8_t>& bytes, ITypeLib** library)
{
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = bytes.data() + bytes.size();
    while (static_cast<size_t>(end - at) >= sizeof kLibraryMagic) {
        const void* found = memmem(at, static_cast<size_t>(end - at), kLibraryMagic, sizeof kLibraryMagic);
        if (found == nullptr) break;
        const auto* start = static_cast<const std::uint8_t*>(found);
        if (SUCCEEDED(Made(start, static_cast<size_t>(end - start), library))) return S_OK;
        at = start + 1;
    }
    return TYPE_E_CANTLOADLIBRARY;
}

}  // namespace

}  // namespace platform::com::typelib

using namespace platform::com::typelib;

HRESULT LoadTypeLib(LPCOLESTR file, ITypeLib** library)
{
    if (file == nullptr || library == nullptr) return E_INVALIDARG;
    *library = nullptr;
    for (const SuppliedLibrary& supplied : kSupplied) {
        if (platform::EqualNoCase(file, supplied.file)) return LoadSupplied(supplied, library);
    }
    std::ifstream in(platform::HostPathOf(file), std::ios::binary | std::ios::ate);
    if (!in) return STG_E_FILENOTFOUND;
    const std::streamoff size = in.tellg();
    if (size <= 0) return TYPE_E_CANTLOADLIBRARY;
    std::vector<std::uint8_t> bytes(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return TYPE_E_CANTLOADLIBRARY;
    if (bytes.size() >= sizeof kLibraryMagic && std::memcmp(bytes.data(), kLibraryMagic, sizeof kLibraryMagic) == 0)
        return Made(bytes.data(), bytes.size(), library);
    return FindEmbedded(bytes, library);
}

HRESULT LoadRegTypeLib(REFGUID libid, WORD major, WORD minor, LCID, ITypeLib** library)
{
    if (library == nullptr) return E_INVALIDARG;
    *library = nullptr;
    for (const SuppliedLibrary& supplied : kSupplied) {
        if (IsEqualGUID(libid, supplied.libid) && major == 1) return LoadSupplied(supplied, library);
    }
    const std::u16string version = platform::Widen(std::to_string(major) + "." + std::to_string(minor));
    const std::u16string key = u"TypeLib\\" + GuidText(libid) + u"\\" + version + u"\\0\\";
    // This build's system kind first, then the other.
    char16_t path[1024] = {};
    bool found = false;
    for (const char16_t* kind : sizeof(void*) == 8 ? std::array{u"win64", u"win32"} : std::array{u"win32", u"win64"}) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, (key + kind).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) continue;
        DWORD size = sizeof path - sizeof(char16_t);
        DWORD type = 0;
        const LSTATUS status = RegQueryValueExW(opened, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size);
        RegCloseKey(opened);
        if (status == ERROR_SUCCESS && type == REG_SZ && path[0] != 0) {
            found = true;
            break;
        }
    }
    if (!found) return TYPE_E_LIBNOTREGISTERED;
    return LoadTypeLib(path, library);
}

namespace platform::com {

HRESULT InterfaceTypeInfo(REFGUID libid, WORD major, WORD minor, REFIID iid, ITypeInfo** info)
{
    struct Kept {
        GUID libid;
        WORD major;
        WORD minor;
        GUID iid;
        ITypeInfo* info;
    };
    // Guards the kept type information; held only to look one up or add one.
    static platform::Mutex lock;
    static auto* kept J82_PT_GUARDED_BY(lock) = new std::vector<Kept>();  // held to process end
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    platform::MutexLock guard(lock);
    for (const Kept& k : *kept) {
        if (IsEqualGUID(k.libid, libid) && k.major == major && k.minor == minor && IsEqualGUID(k.iid, iid)) {
            *info = k.info;
            k.info->AddRef();
            return S_OK;
        }
    }
    ITypeLib* library = nullptr;
    HRESULT hr = LoadRegTypeLib(libid, major, minor, 0, &library);
    if (FAILED(hr)) return hr;
    ITypeInfo* found = nullptr;
    hr = library->GetTypeInfoOfGuid(iid, &found);
    library->Release();
    if (FAILED(hr)) return hr;
    kept->push_back({libid, major, minor, iid, found});
    found->AddRef();
    *info = found;
    return S_OK;
}

}  // namespace platform::com
