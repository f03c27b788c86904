#pragma once

// The class object of a COM class T: makes its instances and locks the
// module on LockServer(TRUE). A class that names its creator (CComCoClass,
// DECLARE_*_AGGREGATABLE) is made through it, plain or for an outer object;
// any other class is made plain as CComObject<T> and refuses an outer
// object. The factory itself does not lock the module, so a server whose
// only remaining object is its class object may unload.
#include "platform/com/atl/com_object.h"
#include "platform/com/class_factory.h"

template <class T>
class CComClassFactory : public CComObjectRootEx<CComMultiThreadModel>, public IClassFactory {
public:
    BEGIN_COM_MAP(CComClassFactory)
        COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if constexpr (requires { typename T::_CreatorClass; }) {
            return T::_CreatorClass::CreateInstance(outer, iid, object);
        } else {
            if (outer != nullptr) return CLASS_E_NOAGGREGATION;
            return CreateComObject<CComObject<T>>(iid, object);
        }
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock != FALSE) CAtlModule::Lock();
        else CAtlModule::Unlock();
        return S_OK;
    }

    // A new class object of T, as DllGetClassObject or CoRegisterClassObject
    // want it.
    static HRESULT CreateClassObject(REFIID iid, void** object)
    {
        return CreateComObject<CComObjectNoLock<CComClassFactory<T>>>(iid, object);
    }
};
