/*
 * Declares two small COM objects built on ATL: a list of names and an enumerator over connections.
 * Both are created empty and filled by a plain setter, SetNames or SetConnections, before callers
 * get the interface. Neither looks back at its source, so later changes there do not show.
 */
#pragma once

// Internal: the fake category list, ILumDiagCategories over a copy of the
// names.
#include <string>
#include <vector>

#include "platform/com/atl/atl.h"
#include "support/diagnostics/lum_diag_config.h"

class CFakeCategories : public CComObjectRootEx<CComMultiThreadModel>, public ILumDiagCategories {
public:
    // ATL answers QueryInterface from this map. IDispatch is reached by way of ILumDiagCategories,
    // so both give the same interface pointer.
    BEGIN_COM_MAP(CFakeCategories)
        COM_INTERFACE_ENTRY(ILumDiagCategories)
        COM_INTERFACE_ENTRY2(IDispatch, ILumDiagCategories)
    END_COM_MAP()

    void SetNames(std::vector<std::u16string> names) { m_names = std::move(names); }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;

    HRESULT STDMETHODCALLTYPE Unused7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Item(LONG index, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE Count(LONG* count) override;

private:
    std::vector<std::u16string> m_names;
};

// The connections of a connection point at one moment.
class CFakeEnumConnections : public CComObjectRootEx<CComMultiThreadModel>, public IEnumConnections {
public:
    BEGIN_COM_MAP(CFakeEnumConnections)
        COM_INTERFACE_ENTRY(IEnumConnections)
    END_COM_MAP()

    // Takes the references the entries hold.
    void SetConnections(std::vector<CONNECTDATA> connections, size_t position = 0);
    // ATL calls this when the last reference goes, before the object is deleted.
    void FinalRelease();

    HRESULT STDMETHODCALLTYPE Next(ULONG count, LPCONNECTDATA connections, ULONG* fetched) override;
    HRESULT STDMETHODCALLTYPE Skip(ULONG count) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** copy) override;

private:
    // Each pUnk in here stands for one reference that this object must release.
    std::vector<CONNECTDATA> m_connections;
    // Index of the next entry to hand out, from 0 up to the number of connections, which means the
    // end.
    size_t m_position = 0;
};
