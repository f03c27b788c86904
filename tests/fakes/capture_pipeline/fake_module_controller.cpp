/*
 * Implements a COM module controller with no modules behind it, so that code under test can be
 * started, stopped and asked to abort. RequestAbort here and AnswerAbort in the header write the
 * same flag, which QueryAbort reports and counts. The state is held in atomics, so a test may
 * change the answer while another thread asks. The dispatch methods know no names or members, so
 * callers must use the interface's own methods. A second, bare object serves tests that need the
 * controller's interface to be refused.
 */
#include "tests/fakes/capture_pipeline/fake_module_controller.h"

namespace capture_pipeline {

CComPtr<CFakeModuleController> CFakeModuleController::Make()
{
    // The count starts at zero, so the CComPtr built here takes the first reference, and its
    // release can delete the object.
    return CComPtr<CFakeModuleController>(new CFakeModuleController());
}

HRESULT CFakeModuleController::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // One pointer serves these three interfaces, because IModuleController is the sole base and
    // brings the other two with it.
    if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IDispatch) && !IsEqualIID(iid, IID_IModuleController))
        return E_NOINTERFACE;
    *object = static_cast<IModuleController*>(this);
    AddRef();
    return S_OK;
}

ULONG CFakeModuleController::AddRef() { return static_cast<ULONG>(m_refs.fetch_add(1) + 1); }

ULONG CFakeModuleController::Release()
{
    // fetch_sub gives the count before the subtraction: with two references it returns 2 and left
    // is 1. The result stays in a local because the members are gone after delete.
    const LONG left = m_refs.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return static_cast<ULONG>(left);
}

HRESULT CFakeModuleController::GetTypeInfoCount(UINT* count)
{
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}
HRESULT CFakeModuleController::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
}
HRESULT CFakeModuleController::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return DISP_E_UNKNOWNNAME; }
HRESULT CFakeModuleController::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*)
{
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT CFakeModuleController::GetModuleCount(LONG* count)
{
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}
HRESULT CFakeModuleController::GetModule(LONG, IUnknown** module)
{
    if (module != nullptr) *module = nullptr;
    // The count is zero, so no index can be valid.
    return E_INVALIDARG;
}
HRESULT CFakeModuleController::Start()
{
    // Start and Stop leave the abort flag alone; an abort once requested lasts through a restart
    // until AnswerAbort(false).
    m_state = 1;
    return S_OK;
}
HRESULT CFakeModuleController::Stop()
{
    m_state = 0;
    return S_OK;
}
HRESULT CFakeModuleController::GetState(LONG* state)
{
    if (state == nullptr) return E_POINTER;
    *state = m_state;
    return S_OK;
}
HRESULT CFakeModuleController::RequestAbort()
{
    m_abort = true;
    return S_OK;
}
HRESULT CFakeModuleController::QueryAbort(VARIANT_BOOL* abort)
{
    if (abort == nullptr) return E_POINTER;
    // Counted after the null check, so a call with no place for the answer does not show in
    // AbortQueries.
    ++m_queries;
    *abort = m_abort ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

namespace {

// Refuses every interface but IUnknown, which lets a test reach the caller's path for a failed
// QueryInterface.
class PlainObject : public IUnknown {
public:
    virtual ~PlainObject() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown)) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++m_refs); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const LONG left = --m_refs;
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

private:
    std::atomic<LONG> m_refs{0};
};

}  // namespace

CComPtr<IUnknown> MakePlainObject() { return CComPtr<IUnknown>(new PlainObject()); }

}  // namespace capture_pipeline
