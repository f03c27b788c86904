/*
 * Builds the COM objects the page tests use for a HAL. A FakeHal comes either straight from
 * MakeFakeHal or from the class object that FakeHalRegistration registers, whose CreateInstance
 * makes a new one per request. Data passes through the journal in both directions: the test sets
 * results and texts in it, Control looks them up at the moment of each call, and calls and
 * counters are written back. The journal is held by reference and without a lock, so it must
 * outlive the objects and registrations made from it.
 */
#include "tests/ui_proppages/fake_hal.h"

#include <atomic>

#include "platform/com/variant.h"

namespace j82test {

int FakeHalJournal::Count(LONG code) const
{
    int n = 0;
    for (const Call& call : controls) n += call.code == code ? 1 : 0;
    return n;
}

// Searches from the newest call backwards. A call recorded with a null input also gives an empty
// text, so use Count to tell whether the code was requested at all.
std::u16string FakeHalJournal::LastInput(LONG code) const
{
    for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
        if (it->code == code) return it->xmlIn;
    }
    return {};
}

namespace {

class DispatchBase : public IPYRHAL {
public:
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because no member may be read once the object has deleted
        // itself.
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return E_NOTIMPL;
    }
    virtual ~DispatchBase() = default;

private:
    // Starts at one, the creator's reference; whoever calls new owes one Release.
    std::atomic<ULONG> m_refs{1};
};

class FakeHal : public DispatchBase {
public:
    explicit FakeHal(FakeHalJournal& journal) : m_journal(journal)
    {
        ++m_journal.created;
        // Falls again in the destructor, whereas created only grows, so a test sees a leaked
        // reference as alive staying above 0.
        ++m_journal.alive;
    }
    ~FakeHal() override { --m_journal.alive; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch) || IsEqualGUID(iid, IID_IPYRHAL)) {
            *object = static_cast<IPYRHAL*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE LockScanner(LONG, LONG* status, DWORD) override
    {
        ++m_journal.locks;
        // The status is 0 even when lockResult is a failure; only the return value carries the
        // scripted refusal.
        if (status != nullptr) *status = 0;
        return m_journal.lockResult;
    }
    HRESULT STDMETHODCALLTYPE UnlockScanner(LONG* status) override
    {
        ++m_journal.unlocks;
        if (status != nullptr) *status = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Control(LONG code, BSTR xmlIn, BSTR* xmlOut, VARIANT* in, VARIANT*) override
    {
        const VARTYPE type = in != nullptr ? in->vt : static_cast<VARTYPE>(VT_EMPTY);
        // Recorded before an answer is chosen, so refused requests count too. ulVal shares a union
        // with other types and is read only for VT_UI4; otherwise 0 is stored.
        m_journal.controls.push_back({code,
                                      xmlIn != nullptr ? std::u16string(xmlIn, SysStringLen(xmlIn)) : std::u16string(),
                                      type, type == VT_UI4 ? in->ulVal : 0});
        const std::u16string* answer = nullptr;
        // Returns before the results lookup, so an entry for code 14 in results has no effect.
        if (code == 14) return m_journal.openResult;
        const auto result = m_journal.results.find(code);
        // An S_OK entry acts like no entry and goes on to the text; another result returns without
        // touching xmlOut.
        if (result != m_journal.results.end() && result->second != S_OK) return result->second;
        // Code 7 with an empty current falls through to orphan: with orphan "<Settings/>" that
        // text is the answer.
        if (code == 4) answer = &m_journal.information;
        else if (code == 6) answer = &m_journal.supported;
        else if (code == 7 && !m_journal.current.empty()) answer = &m_journal.current;
        else if (!m_journal.orphan.empty()) answer = &m_journal.orphan;
        // The caller owns the new string and frees it with SysFreeString. Without an answer
        // *xmlOut keeps its old value, so callers set it to null first.
        if (answer != nullptr && xmlOut != nullptr) {
            *xmlOut = SysAllocStringLen(answer->data(), static_cast<UINT>(answer->size()));
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Read(BSTR, BSTR, LONG) override { return E_NOTIMPL; }

private:
    FakeHalJournal& m_journal;
};

// Shares the IPYRHAL base, but its QueryInterface refuses IID_IPYRHAL, which is what makes it no
// HAL to a caller that asks.
class OtherDispatch : public DispatchBase {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE LockScanner(LONG, LONG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockScanner(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Control(LONG, BSTR, BSTR*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Read(BSTR, BSTR, LONG) override { return E_NOTIMPL; }
};

class FakeHalFactory : public IClassFactory {
public:
    explicit FakeHalFactory(FakeHalJournal& journal) : m_journal(journal) {}
    virtual ~FakeHalFactory() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        auto* hal = new FakeHal(m_journal);
        const HRESULT hr = hal->QueryInterface(iid, object);
        // Drops the creator's reference. After a successful query the caller's reference keeps the
        // object; after a refused one this destroys it, leaving created one higher and alive
        // unchanged.
        hal->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    FakeHalJournal& m_journal;
    std::atomic<ULONG> m_refs{1};
};

}  // namespace

FakeHalRegistration::FakeHalRegistration(FakeHalJournal& journal)
{
    auto* factory = new FakeHalFactory(journal);
    m_factory = factory;
    m_result = CoRegisterClassObject(CLSID_FakeHal, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_cookie);
}

FakeHalRegistration::~FakeHalRegistration()
{
    // The cookie means something only after a successful registration. The factory's own first
    // reference is released in either case.
    if (SUCCEEDED(m_result)) CoRevokeClassObject(m_cookie);
    m_factory->Release();
}

IPYRHAL* MakeFakeHal(FakeHalJournal& journal) { return new FakeHal(journal); }

IDispatch* MakeOtherDispatch() { return new OtherDispatch(); }

}  // namespace j82test
