#pragma once

// PYRHALJ82InProc: the in-process HAL's COM class. It embeds the forwarding
// logic and exposes it as the HAL interface and the capture pipeline's
// module, memory-manager and user-interface-module interfaces; every method
// is a one-line forwarder.
#include "hal/api/j82_inproc_ids.h"
#include "hal/inproc/pyr_hal_scanner_inproc.h"
#include "platform/com/atl/atl.h"
#include "platform/com/atl/dispatch_impl.h"

// The class's HAL table: the HAL interface and, behind Read, the path of
// the user-interface module (not part of the HAL interface; nothing calls
// it there).
class IPYRHALInProcTable : public IPYRHAL {
public:
    virtual HRESULT STDMETHODCALLTYPE DLLPath(BSTR* strDLLPath) = 0;
};

class CPYRHALJ82InProc : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CPYRHALJ82InProc, &CLSID_PYRHALJ82InProc>,
                         public IDispatchImpl<IPYRHALInProcTable, &IID_IPYRHAL, &LIBID_PYRHALLib>,
                         public IDispatchImpl<IPYRMemMgr, &IID_IPYRMemMgr, &LIBID_PYRMemMgrLib>,
                         public IDispatchImpl<IPYRUIModule, &IID_IPYRUIModule, &LIBID_PYRUIModuleLib>,
                         public IDispatchImpl<IPYRModule, &IID_IPYRModule, &LIBID_PYRModuleLib>,
                         public CPYRHALScannerInProc {
public:
    CPYRHALJ82InProc();

    BEGIN_COM_MAP(CPYRHALJ82InProc)
        COM_INTERFACE_ENTRY2(IDispatch, IPYRHALInProcTable)
        COM_INTERFACE_ENTRY2(IPYRHAL, IPYRHALInProcTable)
        COM_INTERFACE_ENTRY(IPYRModule)
        COM_INTERFACE_ENTRY(IPYRMemMgr)
        COM_INTERFACE_ENTRY(IPYRUIModule)
    END_COM_MAP()

    IPYRMemMgr* GetMemMgrInterface() override { return static_cast<IPYRMemMgr*>(this); }

    // IPYRHAL.
    HRESULT STDMETHODCALLTYPE LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout) override
    {
        return CPYRHALScannerInProc::LockScanner(lPID, lpStatus, dwTimeout);
    }
    HRESULT STDMETHODCALLTYPE UnlockScanner(LONG* lpStatus) override
    {
        return CPYRHALScannerInProc::UnlockScanner(lpStatus);
    }
    // IPYRHAL and IPYRModule.
    HRESULT STDMETHODCALLTYPE Control(LONG lCC, BSTR strXMLIn, BSTR* strXMLOut, VARIANT* pvBufIn,
                                      VARIANT* pvBufOut) override
    {
        return raw_Control(lCC, strXMLIn, strXMLOut, pvBufIn, pvBufOut);
    }
    HRESULT STDMETHODCALLTYPE Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary) override
    {
        return raw_Read(strMMRasterName, strMMMetaData, lSessionBoundary);
    }
    // The HAL table's last entry and IPYRUIModule.
    HRESULT STDMETHODCALLTYPE DLLPath(BSTR* strDLLPath) override { return raw_DLLPath(strDLLPath); }
    // IPYRModule.
    HRESULT STDMETHODCALLTYPE Configure(LONG lModuleId, IPYRModule* modPrecursor, IPYRModule* modSuccessor,
                                        IUnknown* pController, BSTR strSettings) override
    {
        return CPYRHALScannerInProc::Configure(lModuleId, modPrecursor, modSuccessor, pController, strSettings);
    }
    HRESULT STDMETHODCALLTYPE Produce(IUnknown* plData) override { return CPYRHALScannerInProc::Produce(plData); }
    // IPYRMemMgr.
    HRESULT STDMETHODCALLTYPE CreateMMFile(BSTR strName, LONG lReqSize) override
    {
        return CPYRHALScannerInProc::CreateMMFile(strName, lReqSize);
    }
    HRESULT STDMETHODCALLTYPE ReleaseMMFile(BSTR strName) override
    {
        return CPYRHALScannerInProc::ReleaseMMFile(strName);
    }
};
