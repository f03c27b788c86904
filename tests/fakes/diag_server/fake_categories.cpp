/*
 * Answers the category list and the connection enumerator of the fake diagnostics server. The
 * list's Item and Count pass through EnterCall first, so a failure from there reaches the caller
 * ahead of the list's own checks. The enumerator walks a snapshot of connections, owns one
 * reference per entry, and gives callers and clones further references of their own.
 */
#include "tests/fakes/diag_server/fake_categories.h"

#include "tests/fakes/diag_server/fake_diag_state.h"

using fake_diag::Call;
using fake_diag::EnterCall;

HRESULT CFakeCategories::GetTypeInfoCount(UINT* count)
{
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CFakeCategories::GetTypeInfo(UINT, LCID, ITypeInfo** typeInfo)
{
    if (typeInfo != nullptr) *typeInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CFakeCategories::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT CFakeCategories::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return E_NOTIMPL;
}

HRESULT CFakeCategories::Item(LONG index, BSTR* name)
{
    const HRESULT hr = EnterCall(Call::CategoryItem);
    // Comes before the argument checks, so this failure wins even when name is null.
    if (FAILED(hr)) return hr;
    if (name == nullptr) return E_POINTER;
    *name = nullptr;
    // Indexes start at 1: with three names, 1 to 3 are valid, and 0 and 4 are refused.
    if (index < 1 || static_cast<size_t>(index) > m_names.size()) return E_INVALIDARG;
    const std::u16string& text = m_names[static_cast<size_t>(index) - 1];
    *name = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CFakeCategories::Count(LONG* count)
{
    const HRESULT hr = EnterCall(Call::CategoryCount);
    if (FAILED(hr)) return hr;
    if (count == nullptr) return E_POINTER;
    *count = static_cast<LONG>(m_names.size());
    return S_OK;
}

void CFakeEnumConnections::SetConnections(std::vector<CONNECTDATA> connections, size_t position)
{
    // Call this on an empty enumerator: entries already held would be replaced without being
    // released.
    m_connections = std::move(connections);
    m_position = position;
}

void CFakeEnumConnections::FinalRelease()
{
    // Gives back the references taken over in SetConnections or added in Clone.
    for (CONNECTDATA& c : m_connections) c.pUnk->Release();
    m_connections.clear();
}

HRESULT CFakeEnumConnections::Next(ULONG count, LPCONNECTDATA connections, ULONG* fetched)
{
    // The count given may go unreported just when at most one entry is asked for, as S_OK or
    // S_FALSE then tells it.
    if (connections == nullptr || (count > 1 && fetched == nullptr)) return E_POINTER;
    ULONG given = 0;
    while (given < count && m_position < m_connections.size()) {
        connections[given] = m_connections[m_position++];
        // The caller gets its own reference and must release it; the enumerator keeps the one it
        // holds.
        connections[given].pUnk->AddRef();
        ++given;
    }
    if (fetched != nullptr) *fetched = given;
    // With three connections and the position at 2, Next(5) gives one entry and S_FALSE.
    return given == count ? S_OK : S_FALSE;
}

HRESULT CFakeEnumConnections::Skip(ULONG count)
{
    const size_t left = m_connections.size() - m_position;
    // Compared with what is left, so the position stops at the end and never passes it.
    if (count > left) {
        m_position = m_connections.size();
        return S_FALSE;
    }
    m_position += count;
    return S_OK;
}

HRESULT CFakeEnumConnections::Reset()
{
    m_position = 0;
    return S_OK;
}

HRESULT CFakeEnumConnections::Clone(IEnumConnections** copy)
{
    if (copy == nullptr) return E_POINTER;
    *copy = nullptr;
    CComObject<CFakeEnumConnections>* made = nullptr;
    const HRESULT hr = CComObject<CFakeEnumConnections>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    // The copy releases its entries in its own FinalRelease, so each needs a second reference
    // before it is handed over.
    for (CONNECTDATA& c : m_connections) c.pUnk->AddRef();
    made->SetConnections(m_connections, m_position);
    // CreateInstance returns an object with a count of zero; this reference is the caller's.
    made->AddRef();
    *copy = made;
    return S_OK;
}
