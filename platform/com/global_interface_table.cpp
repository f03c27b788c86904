// The Global Interface Table and the platform's own class route that hands
// it out (CLSID_StdGlobalInterfaceTable).
#include "platform/com/global_interface_table.h"

#include <map>

#include "platform/base/mutex.h"
#include "platform/base/win_errors.h"
#include "platform/com/apartments.h"
#include "platform/com/class_factory.h"
#include "platform/com/class_object_routes.h"

namespace {

// The pointer is the one QueryInterface answered for the registered IID, and the reference that
// call added belongs to the entry until the cookie is revoked.
struct Entry {
    IUnknown* object;  // the registered interface, one reference
};

// One table per process; its object is never destroyed, so it counts no
// references.
class GlobalInterfaceTable final : public IGlobalInterfaceTable {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IGlobalInterfaceTable)) {
            *object = static_cast<IGlobalInterfaceTable*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    // The caller's own reference is left alone: the table keeps the one it gets by querying the
    // object for iid. On each failure after the cookie check the cookie reads 0.
    HRESULT STDMETHODCALLTYPE RegisterInterfaceInGlobal(IUnknown* object, REFIID iid, DWORD* cookie) override
    {
        if (cookie == nullptr) return E_INVALIDARG;
        *cookie = 0;
        if (object == nullptr) return E_INVALIDARG;
        if (!platform::com::ThreadHasApartment()) return CO_E_NOTINITIALIZED;
        void* registered = nullptr;
        // Asked before the lock is taken, so the object's code does not run while other threads
        // wait for the table.
        const HRESULT hr = object->QueryInterface(iid, &registered);
        if (FAILED(hr)) return hr;
        platform::MutexLock guard(m_lock);
        // Raised before use from a start of 0: the first registration gets 0x100, the second
        // 0x200. Revoking does not lower it, so a revoked cookie is not handed to the next
        // registration.
        m_nextCookie += 0x100;
        m_entries.emplace(m_nextCookie, Entry{static_cast<IUnknown*>(registered)});
        *cookie = m_nextCookie;
        return S_OK;
    }

    // Any thread with an apartment may revoke, not just the one that registered. A second revoke
    // of the same cookie finds no entry and answers E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE RevokeInterfaceFromGlobal(DWORD cookie) override
    {
        if (!platform::com::ThreadHasApartment()) return CO_E_NOTINITIALIZED;
        IUnknown* released = nullptr;
        {
            platform::MutexLock guard(m_lock);
            auto it = m_entries.find(cookie);
            if (it == m_entries.end()) return E_INVALIDARG;
            released = it->second.object;
            m_entries.erase(it);
        }
        // Released after the lock is dropped: this may be the last reference, and the object's
        // destruction could call back into the table.
        released->Release();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetInterfaceFromGlobal(DWORD cookie, REFIID iid, void** object) override
    {
        if (object == nullptr) return E_INVALIDARG;
        *object = nullptr;
        if (!platform::com::ThreadHasApartment()) return CO_E_NOTINITIALIZED;
        IUnknown* found = nullptr;
        {
            platform::MutexLock guard(m_lock);
            auto it = m_entries.find(cookie);
            if (it == m_entries.end()) return E_INVALIDARG;
            found = it->second.object;
            // Taken while the lock still keeps the entry in place. Without it, a revoke on another
            // thread could release the last reference before the QueryInterface below.
            found->AddRef();
        }
        const HRESULT hr = found->QueryInterface(iid, object);
        // Drops only the temporary reference, whether or not the query succeeded; on success the
        // caller owns the one QueryInterface added.
        found->Release();
        return hr;
    }

private:
    // Guards the entries and the next cookie; held only to look one up, add or remove it.
    platform::Mutex m_lock;
    std::map<DWORD, Entry> m_entries J82_GUARDED_BY(m_lock);
    DWORD m_nextCookie J82_GUARDED_BY(m_lock) = 0;
};

// Created on first use, which C++ makes thread-safe for a local static, and never deleted, so code
// running late in process exit can still use it.
GlobalInterfaceTable& TheTable()
{
    static auto* table = new GlobalInterfaceTable();
    return *table;
}

// Class object for the table. It makes nothing new: CreateInstance queries the one process-wide
// table, so two calls give the same object.
class GlobalInterfaceTableFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        return TheTable().QueryInterface(iid, object);
    }
    // There is no server lifetime to hold, since both the factory and the table stay until the
    // process ends.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

namespace platform::com {

// Answers for a single class; for any other it returns REGDB_E_CLASSNOTREG and leaves object
// unwritten.
HRESULT SystemClassObject(REFCLSID clsid, DWORD, REFIID iid, void** object)
{
    if (!IsEqualCLSID(clsid, CLSID_StdGlobalInterfaceTable)) return REGDB_E_CLASSNOTREG;
    static auto* factory = new GlobalInterfaceTableFactory();
    return factory->QueryInterface(iid, object);
}

}  // namespace platform::com
