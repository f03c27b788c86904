#pragma once

// Aggregation. An aggregated object's interfaces answer QueryInterface,
// AddRef and Release through the outer object's IUnknown; only its inner
// IUnknown, which the outer object holds, answers for the object itself
// and decides its life.
//
// CComAggObject<T> is T made for an outer object only; CComPolyObject<T>
// is T made plain or aggregated (its own IUnknown stands in for the outer
// one when there is none). Both hold a lock on the module for their life.
#include <atomic>
#include <new>

#include "platform/base/win_errors.h"
#include "platform/com/atl/com_module.h"
#include "platform/com/atl/com_object.h"
#include "platform/com/interface_id.h"
#include "platform/com/unknown.h"

// T with IUnknown delegated to the controlling unknown.
template <class Base>
class CComContainedObject : public Base {
public:
    explicit CComContainedObject(IUnknown* controlling) : m_controlling(controlling) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        return m_controlling->QueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_controlling->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return m_controlling->Release(); }

    // The controlling unknown: the outer object's, or the poly object's own.
    IUnknown* GetControllingUnknown() const { return m_controlling; }

private:
    IUnknown* const m_controlling;
};

namespace atl_detail {

// The inner IUnknown that CComAggObject and CComPolyObject share.
template <class Base, class Object>
class InnerUnknown : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Interfaces of the object: their AddRef reaches the controlling unknown.
        return m_contained.MapQueryInterface(iid, object);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_count.fetch_add(1) + 1); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = m_count.fetch_sub(1) - 1;
        if (left == 0) delete static_cast<Object*>(this);
        return static_cast<ULONG>(left);
    }

    // A new object with no reference yet, FinalConstruct run; the caller
    // takes the first reference on its inner IUnknown.
    static HRESULT CreateInstance(IUnknown* outer, Object** object)
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        auto* made = new (std::nothrow) Object(outer);
        if (made == nullptr) return E_OUTOFMEMORY;
        made->m_count.fetch_add(1);  // FinalConstruct may hand out and drop references
        const HRESULT hr = made->m_contained.FinalConstruct();
        made->m_count.fetch_sub(1);
        if (FAILED(hr)) {
            delete made;
            return hr;
        }
        *object = made;
        return S_OK;
    }

    CComContainedObject<Base> m_contained;

protected:
    explicit InnerUnknown(IUnknown* controlling) : m_contained(controlling) { CAtlModule::Lock(); }
    virtual ~InnerUnknown()
    {
        m_contained.FinalRelease();
        CAtlModule::Unlock();
    }

private:
    std::atomic<LONG> m_count{0};
};

}  // namespace atl_detail

template <class Base>
class CComAggObject : public atl_detail::InnerUnknown<Base, CComAggObject<Base>> {
public:
    explicit CComAggObject(IUnknown* outer) : atl_detail::InnerUnknown<Base, CComAggObject<Base>>(outer) {}
};

template <class Base>
class CComPolyObject : public atl_detail::InnerUnknown<Base, CComPolyObject<Base>> {
public:
    explicit CComPolyObject(IUnknown* outer)
        : atl_detail::InnerUnknown<Base, CComPolyObject<Base>>(outer != nullptr ? outer : this)
    {
    }
};

// Creators: how a class factory makes the object for an outer object or
// none. An aggregated object hands out only its inner IUnknown.
namespace atl_detail {

template <class ObjectType>
HRESULT CreateInner(IUnknown* outer, REFIID iid, void** result)
{
    if (result == nullptr) return E_POINTER;
    *result = nullptr;
    if (outer != nullptr && !IsEqualIID(iid, IID_IUnknown)) return CLASS_E_NOAGGREGATION;
    ObjectType* made = nullptr;
    HRESULT hr = ObjectType::CreateInstance(outer, &made);
    if (FAILED(hr)) return hr;
    made->AddRef();
    hr = made->QueryInterface(iid, result);
    made->Release();
    return hr;
}

}  // namespace atl_detail

// Plain objects only.
template <class T>
struct CComCreatorPlain {
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result)
    {
        if (result != nullptr) *result = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return CreateComObject<CComObject<T>>(iid, result);
    }
};

// Aggregated objects only.
template <class T>
struct CComCreatorAggregatedOnly {
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result)
    {
        if (result != nullptr) *result = nullptr;
        if (outer == nullptr) return E_FAIL;
        return atl_detail::CreateInner<CComAggObject<T>>(outer, iid, result);
    }
};

// Plain as CComObject<T>, aggregated as CComAggObject<T>.
template <class T>
struct CComCreatorAggregatable {
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result)
    {
        if (outer == nullptr) return CComCreatorPlain<T>::CreateInstance(nullptr, iid, result);
        return CComCreatorAggregatedOnly<T>::CreateInstance(outer, iid, result);
    }
};

// Either way as CComPolyObject<T>.
template <class T>
struct CComCreatorPoly {
    static HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** result)
    {
        return atl_detail::CreateInner<CComPolyObject<T>>(outer, iid, result);
    }
};

// Inside a class: how its class factory makes it.
#define DECLARE_NOT_AGGREGATABLE(Class) using _CreatorClass = CComCreatorPlain<Class>;
#define DECLARE_AGGREGATABLE(Class) using _CreatorClass = CComCreatorAggregatable<Class>;
#define DECLARE_ONLY_AGGREGATABLE(Class) using _CreatorClass = CComCreatorAggregatedOnly<Class>;
#define DECLARE_POLY_AGGREGATABLE(Class) using _CreatorClass = CComCreatorPoly<Class>;
