/*
 * Declares a COM object that serves configuration calls and event connections under one reference
 * count and one lock of its own. A client sets the company and application first, because the
 * later lookups use the stored names as keys. For events it asks for IConnectionPointContainer,
 * gets the embedded m_point from FindConnectionPoint, and calls Advise on it, which adds the sink
 * to the owner's m_sinks. TakeSinks hands those sinks out for use without the lock.
 */
#pragma once

// Internal: the fake server object, ILumDiagConfig with its connection point
// for _ILumDiagConfigEvents.
#include <map>
#include <string>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/com/atl/atl.h"
#include "support/diagnostics/lum_diag_config.h"

// The multithreaded model makes the reference count atomic, so clients may add and release
// references from several threads.
class CFakeDiagConfig : public CComObjectRootEx<CComMultiThreadModel>,
                        public ILumDiagConfig,
                        public IConnectionPointContainer {
public:
    BEGIN_COM_MAP(CFakeDiagConfig)
        COM_INTERFACE_ENTRY(ILumDiagConfig)
        COM_INTERFACE_ENTRY2(IDispatch, ILumDiagConfig)
        COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    CFakeDiagConfig() : m_point(this) {}
    // ATL calls this once the object is built and FinalRelease before it is destroyed. The pair
    // keeps the object's entry in State's list.
    HRESULT FinalConstruct();
    void FinalRelease();

    // IDispatch: the server is called through its table only.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

    HRESULT STDMETHODCALLTYPE QueryLevel(BSTR category, LONG* level) override;
    HRESULT STDMETHODCALLTYPE GetLevel(BSTR category, LONG* level) override;
    // The UnusedN methods answer without EnterCall, so calls to them leave no trace in the
    // counters.
    HRESULT STDMETHODCALLTYPE Unused9() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unused10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetCompany(BSTR company) override;
    HRESULT STDMETHODCALLTYPE Unused12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetApplication(BSTR application) override;
    HRESULT STDMETHODCALLTYPE Unused14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCategories(BSTR application, IDispatch** categories) override;
    HRESULT STDMETHODCALLTYPE GetEmitterPath(BSTR* path) override;

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // The connected sinks, each with a reference for the caller.
    std::vector<IDispatch*> TakeSinks();

private:
    // The connection point is part of the server object and shares its
    // reference count.
    class EventsPoint : public IConnectionPoint {
    public:
        // The owner is kept without a reference: the point lives inside it, and a counted pointer
        // would keep the object alive for ever.
        explicit EventsPoint(CFakeDiagConfig* owner) : m_owner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
        // Goes through GetUnknown because the counting AddRef and Release belong to the ATL class
        // that wraps this one.
        ULONG STDMETHODCALLTYPE AddRef() override { return m_owner->GetUnknown()->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return m_owner->GetUnknown()->Release(); }
        HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
        HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
        HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
        HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
        HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

    private:
        CFakeDiagConfig* m_owner;
    };

    // Takes m_lock itself, so it must be called without that lock held.
    LONG LevelOf(BSTR category);

    // Guards the names, the sinks and the next cookie.
    platform::Mutex m_lock;
    // Empty until SetCompany is called; together with m_application it forms the key for the
    // emitter path.
    std::u16string m_company J82_GUARDED_BY(m_lock);
    std::u16string m_application J82_GUARDED_BY(m_lock);
    std::map<DWORD, IDispatch*> m_sinks J82_GUARDED_BY(m_lock);  // one reference each
    // Starts at 1, which leaves 0 as the value Advise writes when no connection was made.
    DWORD m_nextCookie J82_GUARDED_BY(m_lock) = 1;
    EventsPoint m_point;
};
