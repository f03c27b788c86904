#pragma once

// COM object templates. A class derives from CComObjectRootEx and its
// interfaces and lists them in a COM map:
//
//     class CThing : public CComObjectRootEx<CComMultiThreadModel>, public IThing {
//     public:
//         BEGIN_COM_MAP(CThing)
//             COM_INTERFACE_ENTRY(IThing)
//         END_COM_MAP()
//         ...IThing's methods...
//     };
//
// CComObject<CThing> adds the reference count and QueryInterface and holds
// a lock on the module for its life; CComObjectNoLock<CThing> does not (for
// class objects). The first map entry is the object's IUnknown identity.
#include <atomic>
#include <new>

#include "platform/base/win_errors.h"
#include "platform/com/atl/com_module.h"
#include "platform/com/interface_id.h"
#include "platform/com/unknown.h"

// Every object's count is atomic; the models only say what the class was
// written for.
class CComMultiThreadModel {};
class CComSingleThreadModel {};

struct ComMapEntry {
    const IID* iid;  // null ends the map
    IUnknown* (*cast)(void* object);
};

template <class ThreadModel>
class CComObjectRootEx {
public:
    LONG InternalAddRef() { return m_dwRef.fetch_add(1) + 1; }
    LONG InternalRelease() { return m_dwRef.fetch_sub(1) - 1; }
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}

    static HRESULT InternalQueryInterface(void* object, const ComMapEntry* entries, REFIID iid, void** result)
    {
        if (result == nullptr) return E_POINTER;
        *result = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            IUnknown* identity = entries[0].cast(object);
            identity->AddRef();
            *result = identity;
            return S_OK;
        }
        for (const ComMapEntry* e = entries; e->iid != nullptr; ++e) {
            if (!IsEqualIID(iid, *e->iid)) continue;
            IUnknown* found = e->cast(object);
            found->AddRef();
            *result = found;
            return S_OK;
        }
        return E_NOINTERFACE;
    }

protected:
    std::atomic<LONG> m_dwRef{0};
};

using CComObjectRoot = CComObjectRootEx<CComMultiThreadModel>;

#define BEGIN_COM_MAP(Class)                                                 \
public:                                                                      \
    using ComMapClass_ = Class;                                              \
    HRESULT MapQueryInterface(REFIID iid_, void** result_)                   \
    {                                                                        \
        return InternalQueryInterface(this, ComMapEntries(), iid_, result_); \
    }                                                                        \
    IUnknown* GetUnknown() { return ComMapEntries()[0].cast(this); }         \
    static const ComMapEntry* ComMapEntries()                                \
    {                                                                        \
        static const ComMapEntry entries_[] = {
#define COM_INTERFACE_ENTRY(Interface) \
    {&InterfaceIdOf<Interface>(),      \
     [](void* object_) -> IUnknown* { return static_cast<Interface*>(static_cast<ComMapClass_*>(object_)); }},
#define COM_INTERFACE_ENTRY_IID(iid, Interface) \
    {&(iid), [](void* object_) -> IUnknown* { return static_cast<Interface*>(static_cast<ComMapClass_*>(object_)); }},
// An interface the class reaches through more than one base: taken through Via.
#define COM_INTERFACE_ENTRY2(Interface, Via)                                                     \
    {&InterfaceIdOf<Interface>(), [](void* object_) -> IUnknown* {                               \
         return static_cast<Interface*>(static_cast<Via*>(static_cast<ComMapClass_*>(object_))); \
     }},
#define END_COM_MAP()    \
    {                    \
        nullptr, nullptr \
    }                    \
    }                    \
    ;                    \
    return entries_;     \
    }

// What CComObject and CComObjectNoLock share: IUnknown over the class's
// COM map and count, and the making of an Object (the most derived type,
// which the last Release deletes).
template <class Base, class Object>
class CComObjectCounted : public Base {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return this->MapQueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(this->InternalAddRef()); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = this->InternalRelease();
        if (left == 0) delete static_cast<Object*>(this);
        return static_cast<ULONG>(left);
    }

    // A new object with no reference yet (FinalConstruct has run); the
    // caller takes the first one.
    static HRESULT CreateInstance(Object** object)
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        auto* made = new (std::nothrow) Object();
        if (made == nullptr) return E_OUTOFMEMORY;
        made->InternalAddRef();
        const HRESULT hr = made->FinalConstruct();
        made->InternalRelease();
        if (FAILED(hr)) {
            delete made;
            return hr;
        }
        *object = made;
        return S_OK;
    }
};

template <class Base>
class CComObject : public CComObjectCounted<Base, CComObject<Base>> {
public:
    CComObject() { CAtlModule::Lock(); }
    virtual ~CComObject()
    {
        this->FinalRelease();
        CAtlModule::Unlock();
    }
};

template <class Base>
class CComObjectNoLock : public CComObjectCounted<Base, CComObjectNoLock<Base>> {
public:
    virtual ~CComObjectNoLock() { this->FinalRelease(); }
};

// Makes an object of the object type (CComObject<T> or CComObjectNoLock<T>)
// and hands out the interface asked for; the object goes again when that
// fails.
template <class ObjectType>
HRESULT CreateComObject(REFIID iid, void** result)
{
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    ObjectType* made = nullptr;
    HRESULT hr = ObjectType::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    made->AddRef();
    hr = made->QueryInterface(iid, result);
    made->Release();
    return hr;
}
