/*
 * Serves ITypeLib from a description held in memory, with one TypeInformation per type at the same
 * index. The library's count is the only one: a reference to a type is a reference to the library,
 * and the last release destroys both. FindType looks among the library's own types and then in the
 * imported libraries, which it loads on the first search that gets that far. LayoutOf and
 * TypeInformation::RecordLayout call each other to size nested types, with a depth limit that ends
 * cycles.
 */
#include "platform/com/typelib/type_library.h"

#include <cstring>

#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"

namespace platform::com::typelib {

GUID ToGuid(const Guid& g)
{
    GUID out{};
    out.Data1 = g.data1;
    out.Data2 = g.data2;
    out.Data3 = g.data3;
    std::memcpy(out.Data4, g.data4, 8);
    return out;
}

std::u16string Wide(const std::string& utf8) { return platform::Widen(utf8); }

// Null becomes an empty string, so the result of a failed string allocation can be passed in.
std::string Narrow(const char16_t* text) { return text != nullptr ? platform::Narrow(text) : std::string(); }

TypeLibrary::TypeLibrary(LibraryDescription description) : m_description(std::move(description))
{
    for (UINT i = 0; i < m_description.types.size(); ++i)
        m_infos.push_back(std::make_unique<TypeInformation>(*this, i));
}

TypeLibrary::~TypeLibrary()
{
    // Gives back the references that LoadTypeLib returned in FindType.
    for (ITypeLib* imported : m_imports) imported->Release();
}

HRESULT TypeLibrary::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITypeLib)) {
        *object = static_cast<ITypeLib*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG TypeLibrary::AddRef() { return ++m_refs; }

ULONG TypeLibrary::Release()
{
    // The count is copied first because the member is gone once the object is deleted.
    const ULONG left = --m_refs;
    if (left == 0) delete this;
    return left;
}

// The library's own types win over imported ones of the same name. They are matched by exact case,
// while imports are searched through FindName. The info pointer must not be null.
HRESULT TypeLibrary::FindType(const std::string& name, ITypeInfo** info)
{
    *info = nullptr;
    for (UINT i = 0; i < m_description.types.size(); ++i) {
        if (m_description.types[i].name == name) return GetTypeInfo(i, info);
    }
    std::vector<ITypeLib*> imports;
    {
        platform::MutexLock guard(m_importLock);
        if (!m_importsLoaded) {
            // Set before loading, so an import that fails is left out and not tried again on later
            // searches.
            m_importsLoaded = true;
            for (const std::string& file : m_description.imports) {
                ITypeLib* imported = nullptr;
                if (SUCCEEDED(LoadTypeLib(Wide(file).c_str(), &imported))) m_imports.push_back(imported);
            }
        }
        // The search runs on a copy without the lock. The pointers stay valid because imports are
        // released only by the destructor.
        imports = m_imports;
    }
    const std::u16string wide = Wide(name);
    for (ITypeLib* imported : imports) {
        ITypeInfo* found = nullptr;
        MEMBERID member = 0;
        USHORT count = 1;
        // FindName takes a writable string, so each import gets a fresh copy.
        std::u16string text = wide;
        if (SUCCEEDED(imported->FindName(text.data(), 0, &found, &member, &count)) && count == 1 &&
            member == MEMBERID_NIL) {
            *info = found;
            return S_OK;
        }
        // Drops a match that is not itself a type, such as a member of one, since its reference
        // came with it.
        if (count == 1 && found != nullptr) found->Release();
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

// Size 0 means the type has no layout, and RecordLayout passes that on to the record around it.
Layout TypeLibrary::LayoutOf(const TypeRef& type, int depth)
{
    if (depth > kMaxTypeDepth) return {};
    switch (type.vt) {
    case VT_I1:
    case VT_UI1: return {1, 1};
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return {2, 2};
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
    case VT_HRESULT: return {4, 4};
    case VT_I8:
    // The alignment is asked of the compiler because an 8-byte value may need less than 8 on some
    // 32-bit targets.
    case VT_UI8: return {8, alignof(LONGLONG)};
    case VT_R8:
    case VT_DATE: return {8, alignof(double)};
    case VT_CY: return {8, alignof(CY)};
    case VT_DECIMAL: return {sizeof(DECIMAL), alignof(DECIMAL)};
    case VT_VARIANT: return {sizeof(VARIANT), alignof(VARIANT)};
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
    case VT_PTR:
    case VT_SAFEARRAY: return {sizeof(void*), alignof(void*)};
    case VT_USERDEFINED: {
        ITypeInfo* info = nullptr;
        if (FAILED(FindType(type.name, &info))) return {};
        auto* found = static_cast<TypeInformation*>(info);
        Layout layout;
        // An enumeration takes 4 bytes and a record is measured in turn. Interfaces and coclasses
        // keep size 0, as they cannot be held by value.
        if (found->Description().kind == TypeKind::Enumeration) layout = {4, 4};
        // The depth is passed on unchanged, because RecordLayout adds one for each field.
        if (found->Description().kind == TypeKind::Record) layout = found->RecordLayout(nullptr, depth);
        info->Release();
        return layout;
    }
    default: return {};
    }
}

UINT TypeLibrary::GetTypeInfoCount() { return static_cast<UINT>(m_infos.size()); }

HRESULT TypeLibrary::GetTypeInfo(UINT index, ITypeInfo** info)
{
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    if (index >= m_infos.size()) return TYPE_E_ELEMENTNOTFOUND;
    *info = m_infos[index].get();
    // The type's own AddRef would raise the same count, so the caller's later Release on the type
    // balances this one.
    AddRef();
    return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoType(UINT index, TYPEKIND* kind)
{
    if (kind == nullptr) return E_INVALIDARG;
    if (index >= m_infos.size()) return TYPE_E_ELEMENTNOTFOUND;
    TYPEATTR* attributes = nullptr;
    // Goes through the attributes so that both queries give the same kind, for example dispatch
    // for a dual interface.
    const HRESULT hr = m_infos[index]->GetTypeAttr(&attributes);
    if (FAILED(hr)) return hr;
    *kind = attributes->typekind;
    m_infos[index]->ReleaseTypeAttr(attributes);
    return S_OK;
}

HRESULT TypeLibrary::GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info)
{
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    for (UINT i = 0; i < m_description.types.size(); ++i) {
        const TypeDescription& type = m_description.types[i];
        // Records and enumerations are never found by GUID, even if theirs is equal.
        if (type.kind != TypeKind::Record && type.kind != TypeKind::Enumeration &&
            IsEqualGUID(ToGuid(type.guid), guid)) {
            return GetTypeInfo(i, info);
        }
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeLibrary::GetLibAttr(TLIBATTR** attributes)
{
    if (attributes == nullptr) return E_INVALIDARG;
    auto* made = new TLIBATTR{};
    made->guid = ToGuid(m_description.guid);
    made->lcid = 0;
    // Any system other than SYS_WIN32 is reported as SYS_WIN64.
    made->syskind = m_description.system == SYS_WIN32 ? SYS_WIN32 : SYS_WIN64;
    made->wMajorVerNum = m_description.major;
    made->wMinorVerNum = m_description.minor;
    *attributes = made;
    return S_OK;
}

HRESULT TypeLibrary::GetTypeComp(ITypeComp** comp)
{
    if (comp != nullptr) *comp = nullptr;
    return E_NOTIMPL;
}

HRESULT TypeLibrary::GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext, BSTR* helpFile)
{
    // The count is cast to signed so that -1, which stands for the library itself, passes this
    // test; an unsigned comparison would treat it as a huge index.
    if (index >= static_cast<INT>(m_infos.size())) return TYPE_E_ELEMENTNOTFOUND;
    if (index >= 0) return m_infos[index]->GetDocumentation(MEMBERID_NIL, name, docString, helpContext, helpFile);
    if (index != -1) return TYPE_E_ELEMENTNOTFOUND;
    if (name != nullptr) *name = SysAllocString(Wide(m_description.name).c_str());
    if (docString != nullptr) *docString = SysAllocString(Wide(m_description.help).c_str());
    if (helpContext != nullptr) *helpContext = 0;
    if (helpFile != nullptr) *helpFile = nullptr;
    return S_OK;
}

// Compares type names only, ignoring case; the names of members are not looked at.
HRESULT TypeLibrary::IsName(LPOLESTR name, ULONG, BOOL* found)
{
    if (name == nullptr || found == nullptr) return E_INVALIDARG;
    *found = FALSE;
    for (const TypeDescription& type : m_description.types) {
        if (platform::EqualNoCase(Wide(type.name), name)) *found = TRUE;
    }
    return S_OK;
}

HRESULT TypeLibrary::FindName(LPOLESTR name, ULONG, ITypeInfo** infos, MEMBERID* members, USHORT* found)
{
    if (name == nullptr || infos == nullptr || members == nullptr || found == nullptr) return E_INVALIDARG;
    // On entry found holds the room in both arrays, and on return the number of matches. With room
    // for 1 the search stops at the first match; with 0 it finds nothing.
    const USHORT room = *found;
    *found = 0;
    for (UINT i = 0; i < m_description.types.size() && *found < room; ++i) {
        if (!platform::EqualNoCase(Wide(m_description.types[i].name), name)) continue;
        // Each match carries a reference that the caller must release.
        GetTypeInfo(i, &infos[*found]);
        // Marks the match as the type itself and not a member, which FindType checks for.
        members[*found] = MEMBERID_NIL;
        ++*found;
    }
    return S_OK;
}

// Matches the new in GetLibAttr.
void TypeLibrary::ReleaseTLibAttr(TLIBATTR* attributes) { delete attributes; }

}  // namespace platform::com::typelib
