#pragma once

// Internal: ITypeLib and ITypeInfo over a library's description.
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/com/type_info.h"
#include "platform/com/typelib/library_model.h"

namespace platform::com::typelib {

class TypeLibrary;

// The bytes and alignment a value of a type takes in this build; size 0 for
// a type that cannot be laid out (an unknown name, an interface by value).
struct Layout {
    ULONG size = 0;
    ULONG alignment = 1;
};

class TypeInformation final : public ITypeInfo {
public:
    TypeInformation(TypeLibrary& library, UINT index);
    // Defined where Described is complete.
    ~TypeInformation();

    const TypeDescription& Description() const;
    // A record's size and alignment, and the offset of each field; nothing
    // (size 0) for a record nested deeper than a type may be.
    Layout RecordLayout(std::vector<ULONG>* offsets = nullptr, int depth = 0);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attributes) override;
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override;
    HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT index, FUNCDESC** function) override;
    HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** variable) override;
    HRESULT STDMETHODCALLTYPE GetNames(MEMBERID member, BSTR* names, UINT maxNames, UINT* found) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT index, HREFTYPE* reference) override;
    HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT index, INT* flags) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* members) override;
    HRESULT STDMETHODCALLTYPE Invoke(PVOID instance, MEMBERID member, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argumentError) override;
    HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString, DWORD* helpContext,
                                               BSTR* helpFile) override;
    HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID member, INVOKEKIND kind, BSTR* dll, BSTR* name,
                                          WORD* ordinal) override;
    HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID member, INVOKEKIND kind, PVOID* address) override;
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, PVOID* object) override;
    HRESULT STDMETHODCALLTYPE GetMops(MEMBERID member, BSTR* mops) override;
    HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib** library, UINT* index) override;
    void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attributes) override;
    void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC* function) override;
    void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* variable) override;

private:
    struct Described;  // a FUNCDESC or VARDESC with what it points to

    HREFTYPE ReferenceOf(const std::string& name) J82_REQUIRES(m_lock);
    void Describe(const TypeRef& type, TYPEDESC& out, Described& holder) J82_REQUIRES(m_lock);
    int FunctionOf(MEMBERID member, WORD flags) const;
    // The number of virtual methods before this interface's own.
    WORD InheritedMethods();

    TypeLibrary& m_library;
    const UINT m_index;
    // Guards the names referred to and the descriptions handed out; held only to add or take one.
    platform::Mutex m_lock;
    std::vector<std::string> m_references J82_GUARDED_BY(m_lock);
    std::map<const void*, std::unique_ptr<Described>> m_described J82_GUARDED_BY(m_lock);
};

class TypeLibrary final : public ITypeLib {
public:
    explicit TypeLibrary(LibraryDescription description);
    ~TypeLibrary();
    TypeLibrary(const TypeLibrary&) = delete;
    TypeLibrary& operator=(const TypeLibrary&) = delete;

    const LibraryDescription& Description() const { return m_description; }
    // A type of this library or of one it imports, by name (one reference).
    HRESULT FindType(const std::string& name, ITypeInfo** info);
    // The layout of a value of type.
    Layout LayoutOf(const TypeRef& type, int depth = 0);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;

    UINT STDMETHODCALLTYPE GetTypeInfoCount() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoType(UINT index, TYPEKIND* kind) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetLibAttr(TLIBATTR** attributes) override;
    HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp** comp) override;
    HRESULT STDMETHODCALLTYPE GetDocumentation(INT index, BSTR* name, BSTR* docString, DWORD* helpContext,
                                               BSTR* helpFile) override;
    HRESULT STDMETHODCALLTYPE IsName(LPOLESTR name, ULONG hash, BOOL* found) override;
    HRESULT STDMETHODCALLTYPE FindName(LPOLESTR name, ULONG hash, ITypeInfo** infos, MEMBERID* members,
                                       USHORT* found) override;
    void STDMETHODCALLTYPE ReleaseTLibAttr(TLIBATTR* attributes) override;

private:
    LibraryDescription m_description;
    std::vector<std::unique_ptr<TypeInformation>> m_infos;
    std::atomic<ULONG> m_refs{1};
    // Guards the imported libraries, loaded on first use with it held (a library's loading takes no lock of this
    // one).
    platform::Mutex m_importLock;
    std::vector<ITypeLib*> m_imports J82_GUARDED_BY(m_importLock);  // loaded on first use
    bool m_importsLoaded J82_GUARDED_BY(m_importLock) = false;
};

GUID ToGuid(const Guid& g);
std::u16string Wide(const std::string& utf8);
std::string Narrow(const char16_t* text);

}  // namespace platform::com::typelib
