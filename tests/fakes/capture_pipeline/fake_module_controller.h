#pragma once

// A capture pipeline's module controller: it answers the abort query as
// told and counts how often it was asked.
#include <atomic>

#include "hal/api/capture_pipeline.h"
#include "platform/com/atl/atl.h"

namespace capture_pipeline {

class CFakeModuleController : public IModuleController {
public:
    // A new controller with one reference.
    static CComPtr<CFakeModuleController> Make();

    void AnswerAbort(bool abort) { m_abort = abort; }
    int AbortQueries() const { return m_queries; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
    HRESULT STDMETHODCALLTYPE GetModuleCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetModule(LONG index, IUnknown** module) override;
    HRESULT STDMETHODCALLTYPE Start() override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE GetState(LONG* state) override;
    HRESULT STDMETHODCALLTYPE RequestAbort() override;
    HRESULT STDMETHODCALLTYPE QueryAbort(VARIANT_BOOL* abort) override;

private:
    CFakeModuleController() = default;
    virtual ~CFakeModuleController() = default;

    std::atomic<LONG> m_refs{0};
    std::atomic<bool> m_abort{false};
    std::atomic<int> m_queries{0};
    std::atomic<LONG> m_state{0};
};

// An object that answers IUnknown only (a controller without the
// controller's interface).
CComPtr<IUnknown> MakePlainObject();

}  // namespace capture_pipeline
