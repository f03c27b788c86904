/*
 * Puts recording class factories in front of the real ones for three COM classes. The constructor
 * fetches each real factory, wraps it and registers the wrapper for this process, so a later
 * CoCreateInstance lands in CreateInstance below, which builds the real object and hands it to
 * WrapComponent. All wrappers share one call log. The destructor revokes the registrations and
 * gives up its own references.
 */
#include "tests/fakes/recording_rasterbuffers/recording_registration.h"

#include <atomic>

#include "platform/com/atl/atl.h"
#include "rasterbuffers/raster_buffer_ids.h"
#include "tests/fakes/recording_rasterbuffers/recording_objects.h"

namespace recording_rasterbuffers {

namespace {

// The index ties these two tables to m_factories and m_cookies, so all four must keep the same
// order and length.
const CLSID* const kClasses[3] = {&CLSID_VBuffer, &CLSID_RasterBlocks, &CLSID_RasterBlockDescriptor};
const char* const kClassNames[3] = {"VBuffer", "RasterBlocks", "RasterBlockDescriptor"};

}  // namespace

class CRecordingFactory final : public IClassFactory {
public:
    CRecordingFactory(const CLSID& clsid, const char* name, IClassFactory* real, std::shared_ptr<CallLog> log)
        : m_clsid(clsid), m_name(name), m_real(real), m_log(std::move(log))
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IClassFactory)) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(m_refs.fetch_add(1) + 1); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = m_refs.fetch_sub(1) - 1;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // Read on each call, so FailWith takes effect on a factory that is already registered.
        // Only a scripted failure is logged here; one from the real factory is passed on
        // unrecorded.
        const HRESULT failure = m_failure.load();
        if (FAILED(failure)) {
            m_log->Add(std::string("create ") + m_name + " failed");
            return failure;
        }
        CComPtr<IUnknown> real;
        const HRESULT hr = m_real->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&real));
        if (FAILED(hr)) return hr;
        return WrapComponent(m_clsid, real, m_log, iid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override { return m_real->LockServer(lock); }

    void FailWith(HRESULT result) { m_failure = result; }

private:
    std::atomic<LONG> m_refs{1};
    std::atomic<HRESULT> m_failure{S_OK};
    CLSID m_clsid;
    const char* m_name;
    CComPtr<IClassFactory> m_real;
    std::shared_ptr<CallLog> m_log;
};

RecordingRegistration::RecordingRegistration()
{
    m_result = S_OK;
    for (int i = 0; i < 3 && SUCCEEDED(m_result); ++i) {
        CComPtr<IClassFactory> real;
        // The real factory must be fetched before the wrapper is registered, or COM could find the
        // wrapper and it would wrap itself.
        m_result = CoGetClassObject(*kClasses[i], CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                    reinterpret_cast<void**>(&real));
        if (FAILED(m_result)) break;
        auto* factory = new CRecordingFactory(*kClasses[i], kClassNames[i], real, m_log);
        m_result = CoRegisterClassObject(*kClasses[i], static_cast<IClassFactory*>(factory), CLSCTX_INPROC_SERVER,
                                         REGCLS_MULTIPLEUSE, &m_cookies[i]);
        m_factories[i] = factory;  // the registration's reference
    }
}

RecordingRegistration::~RecordingRegistration()
{
    // A zero cookie or null factory marks a class the constructor did not reach or could not
    // register, so a partial set-up is undone too. Revoking comes first, so COM drops its
    // reference before ours goes.
    for (int i = 0; i < 3; ++i) {
        if (m_cookies[i] != 0) CoRevokeClassObject(m_cookies[i]);
        if (m_factories[i] != nullptr) m_factories[i]->Release();
    }
}

void RecordingRegistration::FailCreation(REFCLSID clsid, HRESULT result)
{
    for (int i = 0; i < 3; ++i)
        if (IsEqualCLSID(clsid, *kClasses[i]) && m_factories[i] != nullptr) m_factories[i]->FailWith(result);
}

}  // namespace recording_rasterbuffers
