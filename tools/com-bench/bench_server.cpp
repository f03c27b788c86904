/*
 * Runs a COM local server whose single class gives fixed answers, so a client's timing shows the
 * cost of the call and not of work done here. The class factory is registered suspended and then
 * resumed, after which the thread pumps messages. Each object holds a server reference while it
 * lives; releasing the last one posts WM_QUIT to the loop's thread, which ends the loop and
 * unregisters the class. The thread's id therefore has to be stored before an object can be
 * created.
 */
#include "tools/com-bench/bench_server.h"

#include "hal/api/pyrhal.h"
#include "platform/com/atl/atl.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace {

DWORD g_loopThread = 0;

class CBenchHal : public CComObjectRootEx<CComSingleThreadModel>, public IDispatchImpl<IPYRHAL, &IID_IPYRHAL> {
public:
    BEGIN_COM_MAP(CBenchHal)
        COM_INTERFACE_ENTRY(IPYRHAL)
    END_COM_MAP()

    HRESULT FinalConstruct()
    {
        CoAddRefServerProcess();
        return S_OK;
    }
    void FinalRelease()
    {
        if (CoReleaseServerProcess() == 0) PostThreadMessageW(g_loopThread, WM_QUIT, 0, 0);
    }

    HRESULT STDMETHODCALLTYPE LockScanner(LONG, LONG* status, DWORD) override
    {
        if (status != nullptr) *status = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE UnlockScanner(LONG* status) override
    {
        if (status != nullptr) *status = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Control(LONG, BSTR, BSTR* out, VARIANT*, VARIANT* bufOut) override
    {
        if (out != nullptr) *out = nullptr;
        if (bufOut != nullptr) {
            // Releases what the caller's VARIANT held before its type is overwritten.
            VariantClear(bufOut);
            bufOut->vt = VT_UI4;
            bufOut->ulVal = 1;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Read(BSTR, BSTR, LONG) override { return S_OK; }
};

}  // namespace

int ServeBenchClass()
{
    if (FAILED(CoInitialize(nullptr))) return 2;
    g_loopThread = GetCurrentThreadId();
    IUnknown* factory = nullptr;
    CComClassFactory<CBenchHal>::CreateClassObject(IID_IUnknown, reinterpret_cast<void**>(&factory));
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(CLSID_ComBenchHal, factory, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie))) {
        return 3;
    }
    // The registration keeps its own reference until it is revoked.
    factory->Release();
    CoResumeClassObjects();
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    CoRevokeClassObject(cookie);
    CoUninitialize();
    return 0;
}
