/*
 * Answers ITypeInfo queries about one type by reading its entry in the owning library's
 * description. The object keeps only the library and an index, and it shares the library's
 * reference count. Function and variable descriptors are built on request inside a Described
 * holder, which stays in m_described until the matching Release call erases it; type attributes
 * are separate heap objects. Names of other types become numbers through ReferenceOf, and
 * GetRefTypeInfo turns such a number back into a type, so a number has meaning only to the object
 * that gave it out.
 */
#include <cstring>
#include <deque>

#include "platform/base/mutex.h"
#include "platform/base/wide_string.h"
#include "platform/com/typelib/type_library.h"

namespace platform::com::typelib {

// The descriptor handed to a caller is a member of this holder, so its address serves as the key
// in m_described, and erasing that entry frees everything the descriptor points to.
struct TypeInformation::Described {
    FUNCDESC function{};
    VARDESC variable{};
    VARIANT value{};
    std::vector<ELEMDESC> parameters;
    // A deque, because Describe keeps pointers to elements while it appends more; growing a vector
    // would move them and leave those pointers dangling.
    std::deque<TYPEDESC> types;
};

namespace {

// A dual interface is reported as TKIND_DISPATCH although its description says Interface. Code
// that must tell the two apart tests type.kind instead, as GetFuncDesc does.
TYPEKIND KindOf(const TypeDescription& type)
{
    switch (type.kind) {
    case TypeKind::Enumeration: return TKIND_ENUM;
    case TypeKind::Record: return TKIND_RECORD;
    case TypeKind::Interface: return (type.flags & kTypeDual) != 0 ? TKIND_DISPATCH : TKIND_INTERFACE;
    case TypeKind::Dispatch: return TKIND_DISPATCH;
    case TypeKind::Coclass: return TKIND_COCLASS;
    }
    return TKIND_RECORD;
}

bool IsInterface(const TypeDescription& type)
{
    return type.kind == TypeKind::Interface || type.kind == TypeKind::Dispatch;
}

}  // namespace

TypeInformation::TypeInformation(TypeLibrary& library, UINT index) : m_library(library), m_index(index) {}

TypeInformation::~TypeInformation() = default;

// The index is not checked here; the library makes one object for each entry of its types, in the
// same order.
const TypeDescription& TypeInformation::Description() const { return m_library.Description().types[m_index]; }

HRESULT TypeInformation::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITypeInfo)) {
        *object = static_cast<ITypeInfo*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// A type's information lives as long as its library.
ULONG TypeInformation::AddRef() { return m_library.AddRef(); }
// The last release deletes the library and this object with it, so nothing may touch the object
// afterwards.
ULONG TypeInformation::Release() { return m_library.Release(); }

// Places each field at the next multiple of its alignment. Fields of 1, 4 and 2 bytes, each
// aligned to its size, get offsets 0, 4 and 8; the end at 10 is then padded to 12. Nested records
// recurse through LayoutOf, which calls back here.
Layout TypeInformation::RecordLayout(std::vector<ULONG>* offsets, int depth)
{
    Layout record;
    // Ends the recursion for a record that contains itself, directly or through others.
    if (depth > kMaxTypeDepth) return {};
    for (const Field& field : Description().fields) {
        const Layout layout = m_library.LayoutOf(field.type, depth + 1);
        // One field without a layout makes the whole record size 0. The offsets pushed so far
        // remain in the vector, so a caller must check the size before it uses them.
        if (layout.size == 0) return {};
        record.size = (record.size + layout.alignment - 1) / layout.alignment * layout.alignment;
        if (offsets != nullptr) offsets->push_back(record.size);
        record.size += layout.size;
        if (layout.alignment > record.alignment) record.alignment = layout.alignment;
    }
    // The padding at the end keeps every element of an array of this record aligned.
    record.size = (record.size + record.alignment - 1) / record.alignment * record.alignment;
    return record;
}

// Asks the base for its attributes and turns its table size back into a count; the base's
// GetTypeAttr calls this method in turn. A base that adds 2 methods to IUnknown has 3 + 2 = 5
// slots, so an interface derived from it starts its own at slot 5.
WORD TypeInformation::InheritedMethods()
{
    // Bases that lead back to the interface are not followed without end.
    thread_local int s_depth = 0;
    // The depth is counted per thread because the recursion passes through GetTypeAttr, which has
    // no parameter for it. The destructor restores the count on every return path.
    struct Nesting {
        Nesting() { ++s_depth; }
        ~Nesting() { --s_depth; }
    } nesting;
    const TypeDescription& type = Description();
    // IUnknown has three methods; IDispatch adds four, which gives the 7 used below and also for a
    // base that cannot be found.
    if (type.base == "IUnknown") return 3;
    if (type.base == "IDispatch" || type.base.empty() || s_depth > kMaxTypeDepth) return 7;
    ITypeInfo* base = nullptr;
    if (FAILED(m_library.FindType(type.base, &base))) return 7;
    TYPEATTR* attributes = nullptr;
    WORD methods = 7;
    if (SUCCEEDED(base->GetTypeAttr(&attributes))) {
        methods = static_cast<WORD>(attributes->cbSizeVft / sizeof(void*));
        base->ReleaseTypeAttr(attributes);
    }
    base->Release();
    return methods;
}

// The caller owns the result until it hands it back to ReleaseTypeAttr.
HRESULT TypeInformation::GetTypeAttr(TYPEATTR** attributes)
{
    if (attributes == nullptr) return E_INVALIDARG;
    const TypeDescription& type = Description();
    auto* made = new TYPEATTR{};
    made->guid = ToGuid(type.guid);
    made->memidConstructor = MEMBERID_NIL;
    made->memidDestructor = MEMBERID_NIL;
    made->typekind = KindOf(type);
    made->wMajorVerNum = m_library.Description().major;
    made->wMinorVerNum = m_library.Description().minor;
    made->wTypeFlags = type.flags;
    made->cbAlignment = 4;
    switch (type.kind) {
    case TypeKind::Enumeration:
        made->cVars = static_cast<WORD>(type.constants.size());
        made->cbSizeInstance = 4;
        break;
    case TypeKind::Record: {
        made->cVars = static_cast<WORD>(type.fields.size());
        // A record that cannot be laid out still gets its attributes, with an instance size of 0.
        const Layout layout = RecordLayout();
        made->cbSizeInstance = layout.size;
        made->cbAlignment = static_cast<WORD>(layout.alignment);
        break;
    }
    case TypeKind::Interface:
    case TypeKind::Dispatch:
        made->cFuncs = static_cast<WORD>(type.functions.size());
        // The one entry is the base, which GetRefTypeOfImplType gives for index 0.
        made->cImplTypes = 1;
        // The size covers inherited slots too: 7 inherited and 4 own methods make 11 slots, or 88
        // bytes with 8-byte pointers. InheritedMethods of a derived interface divides this value
        // again.
        made->cbSizeVft = static_cast<WORD>((InheritedMethods() + type.functions.size()) * sizeof(void*));
        made->cbSizeInstance = sizeof(void*);
        if (type.kind == TypeKind::Dispatch) made->wTypeFlags |= TYPEFLAG_FDISPATCHABLE;
        break;
    case TypeKind::Coclass: made->cImplTypes = static_cast<WORD>(type.implemented.size()); break;
    }
    *attributes = made;
    return S_OK;
}

HRESULT TypeInformation::GetTypeComp(ITypeComp** comp)
{
    if (comp != nullptr) *comp = nullptr;
    return E_NOTIMPL;
}

// Numbers start at 1, so 0 is never a valid reference. Entries are not removed, so a number stays
// good for the life of the object; asking again for a known name gives its old number.
HREFTYPE TypeInformation::ReferenceOf(const std::string& name)
{
    for (size_t i = 0; i < m_references.size(); ++i) {
        if (m_references[i] == name) return static_cast<HREFTYPE>(i + 1);
    }
    m_references.push_back(name);
    return static_cast<HREFTYPE>(m_references.size());
}

// Follows pointers and arrays inward, adding one TYPEDESC to the holder per level. A pointer to a
// named type takes one extra element, and that element carries the reference number.
void TypeInformation::Describe(const TypeRef& type, TYPEDESC& out, Described& holder)
{
    out.vt = type.vt;
    // lptdesc and hreftype share a union, so this also clears the bytes that a narrower reference
    // number would leave unset.
    out.lptdesc = nullptr;
    if ((type.vt == VT_PTR || type.vt == VT_SAFEARRAY) && !type.inner.empty()) {
        holder.types.emplace_back();
        out.lptdesc = &holder.types.back();
        Describe(type.inner[0], *out.lptdesc, holder);
    } else if (type.vt == VT_USERDEFINED) {
        out.hreftype = ReferenceOf(type.name);
    }
}

HRESULT TypeInformation::GetFuncDesc(UINT index, FUNCDESC** function)
{
    if (function == nullptr) return E_INVALIDARG;
    const TypeDescription& type = Description();
    if (!IsInterface(type) || index >= type.functions.size()) return TYPE_E_ELEMENTNOTFOUND;
    const Function& f = type.functions[index];
    // Done before m_lock is taken, since looking up a base may load imported libraries.
    const WORD inherited = InheritedMethods();
    platform::MutexLock guard(m_lock);
    auto held = std::make_unique<Described>();
    // Sized once before any address is taken, because the descriptor will point into this array.
    held->parameters.resize(f.parameters.size());
    for (size_t i = 0; i < f.parameters.size(); ++i) {
        ELEMDESC& element = held->parameters[i];
        std::memset(&element, 0, sizeof element);
        Describe(f.parameters[i].type, element.tdesc, *held);
        element.paramdesc.wParamFlags = f.parameters[i].direction;
    }
    FUNCDESC& d = held->function;
    d.memid = f.dispatchId;
    d.lprgelemdescParam = held->parameters.empty() ? nullptr : held->parameters.data();
    // A dual interface is described as Interface, so its functions count as pure virtual even
    // though its type kind is dispatch.
    d.funckind = type.kind == TypeKind::Dispatch ? FUNC_DISPATCH : FUNC_PUREVIRTUAL;
    d.invkind = static_cast<INVOKEKIND>(f.invokeKind);
    d.callconv = CC_STDCALL;
    d.cParams = static_cast<SHORT>(f.parameters.size());
    // A byte offset into the table: own method 2 after 7 inherited ones is at slot 9, byte 72 with
    // 8-byte pointers.
    d.oVft = static_cast<SHORT>((inherited + index) * sizeof(void*));
    Describe(f.result, d.elemdescFunc.tdesc, *held);
    *function = &d;
    // Moving the pointer does not move the holder, so d and the address already given out stay
    // valid.
    m_described.emplace(&d, std::move(held));
    return S_OK;
}

// Describes an enumeration's constant or a record's field; other kinds of type have no variables.
HRESULT TypeInformation::GetVarDesc(UINT index, VARDESC** variable)
{
    if (variable == nullptr) return E_INVALIDARG;
    const TypeDescription& type = Description();
    auto held = std::make_unique<Described>();
    VARDESC& d = held->variable;
    if (type.kind == TypeKind::Enumeration && index < type.constants.size()) {
        VariantInit(&held->value);
        held->value.vt = VT_I4;
        held->value.lVal = type.constants[index].value;
        // Constants and fields have no identifier of their own, so one is made from the index: the
        // third is 0x40000002. GetNames reverses this, and the two must agree.
        d.memid = static_cast<MEMBERID>(0x40000000 + index);
        d.lpvarValue = &held->value;
        d.varkind = VAR_CONST;
        d.elemdescVar.tdesc.vt = VT_I4;
    } else if (type.kind == TypeKind::Record && index < type.fields.size()) {
        std::vector<ULONG> offsets;
        // If any field has no layout, none of the record's fields can be described, since later
        // offsets would be unknown.
        if (RecordLayout(&offsets).size == 0) return TYPE_E_ELEMENTNOTFOUND;
        d.memid = static_cast<MEMBERID>(0x40000000 + index);
        d.oInst = offsets[index];
        d.varkind = VAR_PERINSTANCE;
    } else {
        return TYPE_E_ELEMENTNOTFOUND;
    }
    // Taken only now, because RecordLayout above may look up types and load imports; Describe
    // needs the lock to record names.
    platform::MutexLock guard(m_lock);
    if (type.kind == TypeKind::Record) Describe(type.fields[index].type, d.elemdescVar.tdesc, *held);
    *variable = &d;
    m_described.emplace(&d, std::move(held));
    return S_OK;
}

// The getter and setter of a property can share one identifier, so flags choose between them: a
// property put skips the getter and goes on to the setter. With flags 0 the first function listed
// under the identifier wins. The result is an index into functions, or -1.
int TypeInformation::FunctionOf(MEMBERID member, WORD flags) const
{
    const TypeDescription& type = Description();
    for (size_t i = 0; i < type.functions.size(); ++i) {
        const Function& f = type.functions[i];
        if (f.dispatchId != member) continue;
        if (flags == 0 || (f.invokeKind & flags) != 0) return static_cast<int>(i);
        // A property read may be asked for as a method call.
        if ((flags & DISPATCH_METHOD) != 0 && f.invokeKind == kInvokePropertyGet) return static_cast<int>(i);
    }
    return -1;
}

// Gives the function's name first and then its parameters' names in order. The caller owns the
// strings.
HRESULT TypeInformation::GetNames(MEMBERID member, BSTR* names, UINT maxNames, UINT* found)
{
    if (names == nullptr || found == nullptr) return E_INVALIDARG;
    *found = 0;
    const TypeDescription& type = Description();
    auto put = [&](const std::string& name) {
        // Names beyond maxNames are dropped without an error, and found counts only those stored.
        if (*found < maxNames) names[(*found)++] = SysAllocString(Wide(name).c_str());
    };
    const int function = FunctionOf(member, 0);
    if (function >= 0) {
        put(type.functions[function].name);
        for (const Parameter& p : type.functions[function].parameters) put(p.name);
        return S_OK;
    }
    const auto index = static_cast<size_t>(member - 0x40000000);
    // Identifiers from 0x40000000 up are those made by GetVarDesc. They are tried only after the
    // functions, so a function with the same identifier comes first.
    if (member >= 0x40000000 && type.kind == TypeKind::Enumeration && index < type.constants.size()) {
        put(type.constants[index].name);
        return S_OK;
    }
    if (member >= 0x40000000 && type.kind == TypeKind::Record && index < type.fields.size()) {
        put(type.fields[index].name);
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

// Only the name is recorded here. A type that does not exist is noticed later, when GetRefTypeInfo
// looks it up.
HRESULT TypeInformation::GetRefTypeOfImplType(UINT index, HREFTYPE* reference)
{
    if (reference == nullptr) return E_INVALIDARG;
    const TypeDescription& type = Description();
    platform::MutexLock guard(m_lock);
    if (type.kind == TypeKind::Coclass && index < type.implemented.size()) {
        *reference = ReferenceOf(type.implemented[index].interfaceName);
        return S_OK;
    }
    if (IsInterface(type) && index == 0) {
        *reference = ReferenceOf(type.base);
        return S_OK;
    }
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInformation::GetImplTypeFlags(UINT index, INT* flags)
{
    if (flags == nullptr) return E_INVALIDARG;
    const TypeDescription& type = Description();
    if (type.kind != TypeKind::Coclass || index >= type.implemented.size()) return TYPE_E_ELEMENTNOTFOUND;
    *flags = type.implemented[index].flags;
    return S_OK;
}

// The first name is the function and the others are its parameters. For a function with parameters
// x and y, asking for its name and y gives its dispatch identifier and 1, the position of y.
HRESULT TypeInformation::GetIDsOfNames(LPOLESTR* names, UINT count, MEMBERID* members)
{
    if (names == nullptr || members == nullptr || count == 0) return E_INVALIDARG;
    // Filled in first, so each name left unresolved by an early or partial failure reads as
    // unknown.
    for (UINT i = 0; i < count; ++i) members[i] = DISPID_UNKNOWN;
    const TypeDescription& type = Description();
    const Function* found = nullptr;
    for (const Function& f : type.functions) {
        if (names[0] != nullptr && platform::EqualNoCase(Wide(f.name), names[0])) {
            found = &f;
            break;
        }
    }
    if (found == nullptr) return DISP_E_UNKNOWNNAME;
    members[0] = found->dispatchId;
    HRESULT hr = S_OK;
    for (UINT i = 1; i < count; ++i) {
        for (size_t p = 0; p < found->parameters.size(); ++p) {
            if (names[i] != nullptr && platform::EqualNoCase(Wide(found->parameters[p].name), names[i]))
                members[i] = static_cast<MEMBERID>(p);
        }
        // The loop goes on after a miss, so the names that do match still get their positions
        // although the call fails.
        if (members[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT TypeInformation::GetDocumentation(MEMBERID member, BSTR* name, BSTR* docString, DWORD* helpContext,
                                          BSTR* helpFile)
{
    const TypeDescription& type = Description();
    std::string itsName;
    std::string itsHelp;
    if (member == MEMBERID_NIL) {
        itsName = type.name;
        itsHelp = type.help;
    } else {
        const int function = FunctionOf(member, 0);
        UINT found = 0;
        BSTR names[1] = {nullptr};
        if (function >= 0) {
            itsName = type.functions[function].name;
            itsHelp = type.functions[function].help;
        } else if (SUCCEEDED(GetNames(member, names, 1, &found)) && found == 1) {
            itsName = Narrow(names[0]);
            SysFreeString(names[0]);
        } else {
            return TYPE_E_ELEMENTNOTFOUND;
        }
    }
    if (name != nullptr) *name = SysAllocString(Wide(itsName).c_str());
    // Missing help gives a null string, not an empty one.
    if (docString != nullptr) *docString = itsHelp.empty() ? nullptr : SysAllocString(Wide(itsHelp).c_str());
    if (helpContext != nullptr) *helpContext = 0;
    if (helpFile != nullptr) *helpFile = nullptr;
    return S_OK;
}

HRESULT TypeInformation::GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) { return TYPE_E_ELEMENTNOTFOUND; }

HRESULT TypeInformation::GetRefTypeInfo(HREFTYPE reference, ITypeInfo** info)
{
    if (info == nullptr) return E_INVALIDARG;
    *info = nullptr;
    std::string name;
    {
        // The name is copied under the lock and looked up after it is released, because FindType
        // may load imported libraries.
        platform::MutexLock guard(m_lock);
        if (reference == 0 || reference > m_references.size()) return TYPE_E_ELEMENTNOTFOUND;
        name = m_references[reference - 1];
    }
    return m_library.FindType(name, info);
}

HRESULT TypeInformation::AddressOfMember(MEMBERID, INVOKEKIND, PVOID* address)
{
    if (address != nullptr) *address = nullptr;
    return TYPE_E_ELEMENTNOTFOUND;
}

HRESULT TypeInformation::CreateInstance(IUnknown*, REFIID, PVOID* object)
{
    if (object != nullptr) *object = nullptr;
    return E_NOTIMPL;
}

// Succeeds with a null string, unlike the other unsupported queries here.
HRESULT TypeInformation::GetMops(MEMBERID, BSTR* mops)
{
    if (mops != nullptr) *mops = nullptr;
    return S_OK;
}

HRESULT TypeInformation::GetContainingTypeLib(ITypeLib** library, UINT* index)
{
    if (library != nullptr) {
        *library = &m_library;
        // The caller gets its own reference to the library and must release it.
        m_library.AddRef();
    }
    if (index != nullptr) *index = m_index;
    return S_OK;
}

// Matches the new in GetTypeAttr. Attributes are not kept in m_described, so no lock is needed.
void TypeInformation::ReleaseTypeAttr(TYPEATTR* attributes) { delete attributes; }

void TypeInformation::ReleaseFuncDesc(FUNCDESC* function)
{
    platform::MutexLock guard(m_lock);
    // Frees the descriptor with its parameters and nested types. A pointer that is not in the map
    // is ignored.
    m_described.erase(function);
}

void TypeInformation::ReleaseVarDesc(VARDESC* variable)
{
    platform::MutexLock guard(m_lock);
    // The holder's VARIANT needs no clearing, since GetVarDesc stores only a VT_I4 in it.
    m_described.erase(variable);
}

}  // namespace platform::com::typelib
