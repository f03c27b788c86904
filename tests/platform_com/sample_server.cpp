// A small in-process COM server built on the ATL-like layer.
#include "tests/platform_com/sample_server.h"
#include "platform/com/atl/atl.h"

namespace {

// Each object keeps its own running sum, starting at 0; a negative amount lowers it. After Add(5)
// and Add(-2), Total gives 3.
class CSampleCounter : public CComObjectRootEx<CComMultiThreadModel>, public ISampleCounter {
public:
    BEGIN_COM_MAP(CSampleCounter)
        COM_INTERFACE_ENTRY(ISampleCounter)
    END_COM_MAP()

    HRESULT STDMETHODCALLTYPE Add(LONG amount) override
    {
        m_total += amount;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Total(LONG* total) override
    {
        if (total == nullptr) return E_POINTER;
        *total = m_total;
        return S_OK;
    }

private:
    LONG m_total = 0;
};

}  // namespace

// The result is nulled before the class is compared, so a caller asking for an unknown class finds
// null and not an old pointer. The factory is then asked for iid directly, which decides whether
// that interface is available.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_SampleCounter)) return CLASS_E_CLASSNOTAVAILABLE;
    return CComClassFactory<CSampleCounter>::CreateClassObject(iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return CAtlModule::DllCanUnloadNow(); }
