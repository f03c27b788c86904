/*
 * Ties a COM reference count to the lifetime of a C++ object. Copying from a raw pointer or
 * another holder adds a reference, while moving, attaching and detaching transfer one without
 * touching the count. The querying variant asks an object for its interface and keeps the
 * reference that QueryInterface already added. The pointer member is public, so code that writes
 * it directly must keep the count right itself.
 */
#pragma once

// Smart pointers for COM interfaces: CComPtr holds one reference;
// CComQIPtr takes its interface from any object by QueryInterface.
#include <cstddef>
#include <memory>
#include <utility>

#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/interface_id.h"
#include "platform/com/unknown.h"

template <class T>
class CComPtr {
public:
    CComPtr() = default;
    CComPtr(std::nullptr_t) {}
    CComPtr(T* pointer) : p(pointer)
    {
        if (p != nullptr) p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.p) {}
    CComPtr(CComPtr&& other) noexcept : p(other.p) { other.p = nullptr; }
    ~CComPtr() { Release(); }

    CComPtr& operator=(T* pointer)
    {
        // AddRef comes before Release so that assigning the pointer already held cannot destroy
        // the object: a count of 1 goes to 2 and back to 1.
        if (pointer != nullptr) pointer->AddRef();
        Release();
        p = pointer;
        return *this;
    }
    CComPtr& operator=(const CComPtr& other) { return *this = other.p; }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        // std::addressof is needed because the overloaded operator& would release the reference
        // held by other.
        if (this != std::addressof(other)) {
            Release();
            p = other.p;
            other.p = nullptr;
        }
        return *this;
    }

    operator T*() const { return p; }
    T& operator*() const { return *p; }
    T* operator->() const { return p; }
    bool operator!() const { return p == nullptr; }
    // The address to receive a new reference: what it held is released first.
    T** operator&()
    {
        Release();
        return &p;
    }

    void Release()
    {
        T* held = p;
        if (held != nullptr) {
            // Cleared before the call, since the final Release can run a destructor that reaches
            // this holder again; it then finds null.
            p = nullptr;
            held->Release();
        }
    }
    // Takes over a reference without adding one.
    void Attach(T* pointer)
    {
        Release();
        p = pointer;
    }
    // Hands over the reference.
    T* Detach()
    {
        T* held = p;
        p = nullptr;
        return held;
    }
    HRESULT CopyTo(T** target) const
    {
        if (target == nullptr) return E_POINTER;
        *target = p;
        if (p != nullptr) p->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** target) const
    {
        if (target == nullptr) return E_POINTER;
        *target = nullptr;
        if (p == nullptr) return E_POINTER;
        return p->QueryInterface(InterfaceIdOf<Q>(), reinterpret_cast<void**>(target));
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD context = CLSCTX_ALL)
    {
        // The old reference must go first, because the call below overwrites p.
        Release();
        return ::CoCreateInstance(clsid, outer, context, InterfaceIdOf<T>(), reinterpret_cast<void**>(&p));
    }
    // Whether both point at the same object (their IUnknown identities).
    bool IsEqualObject(IUnknown* other) const
    {
        if (p == nullptr || other == nullptr) return p == nullptr && other == nullptr;
        IUnknown* mine = nullptr;
        IUnknown* theirs = nullptr;
        p->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&mine));
        other->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&theirs));
        // COM identity holds only for IUnknown pointers, so two different interface pointers of
        // one object still match here. The null test keeps two failed queries from counting as
        // equal.
        const bool same = mine != nullptr && mine == theirs;
        if (mine != nullptr) mine->Release();
        if (theirs != nullptr) theirs->Release();
        return same;
    }

    T* p = nullptr;
};

// A CComPtr filled by QueryInterface of the object it is given; piid
// overrides the interface's own identifier.
template <class T, const IID* piid = nullptr>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    CComQIPtr(T* pointer) : CComPtr<T>(pointer) {}
    CComQIPtr(const CComQIPtr& other) : CComPtr<T>(other.p) {}
    CComQIPtr(IUnknown* object) { Take(object); }
    template <class Q>
    CComQIPtr(const CComPtr<Q>& other)
    {
        Take(other.p);
    }

    CComQIPtr& operator=(const CComQIPtr& other)
    {
        CComPtr<T>::operator=(other.p);
        return *this;
    }
    CComQIPtr& operator=(IUnknown* object)
    {
        T* found = Query(object);
        // Attach adds no reference because Query returns one already counted. Querying before the
        // old pointer is released keeps object alive if only this holder owned it.
        this->Attach(found);
        return *this;
    }

private:
    static const IID& Iid() { return piid != nullptr ? *piid : InterfaceIdOf<T>(); }
    static T* Query(IUnknown* object)
    {
        void* found = nullptr;
        if (object != nullptr && FAILED(object->QueryInterface(Iid(), &found))) found = nullptr;
        return static_cast<T*>(found);
    }
    // Writes p without releasing, so it suits only constructors, where p is still null.
    void Take(IUnknown* object) { this->p = Query(object); }
};
