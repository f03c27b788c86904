#pragma once

// The service's COM classes: each object owns one client scanner object
// (CHALScannnerT), forwards the HAL interface to it and offers the HAL's
// event interface through a connection point that is never fired.
#include <atomic>
#include <new>
#include <optional>

#include "hal/api/hal_control_codes.h"
#include "hal/api/pyrhal.h"
#include "hal/service/j82hq/pyr_hal_service_module.h"
#include "hal/service/pyr_hal_scanner.h"
#include "platform/com/atl/atl.h"
#include "platform/com/atl/dispatch_impl.h"
#include "platform/com/local_servers.h"
#include "platform/sync/process_identity.h"

// The advised sinks of IPYRHALEvents; the service fires no event.
template <class T>
class CProxy_IPYRHALEvents : public IConnectionPointImpl<T, &DIID_IPYRHALEvents> {
};

// The owner of a COM object's scanner object.
template <class TScanner>
class CHALScannnerT : public IHALScannerParent {
public:
    CHALScannnerT() = default;
    CHALScannnerT(const CHALScannnerT&) = delete;
    CHALScannnerT& operator=(const CHALScannnerT&) = delete;
    ~CHALScannnerT() { ReleaseScanner(); }

    // Unlists, unregisters and destroys the scanner object; while a call of
    // this object runs in it, once that call has returned.
    void ReleaseScanner() override
    {
        TScanner* scanner = m_pScanner;
        if (scanner == nullptr) return;
        if (m_callsInProgress.load() != 0) {
            m_releaseAfterCalls = true;
            return;
        }
        m_releaseAfterCalls = false;
        if (CPYRHALServiceModuleT<TScanner>* logic = CurrentHalServiceLogic<TScanner>()) logic->RemoveClient(scanner);
        m_pScanner = nullptr;
        delete scanner;
    }
    void CheckClients() override {}
    void RegisterScanner(IPYRHALScannerBase* scanner, DWORD processId) override
    {
        if (CPYRHALServiceModuleT<TScanner>* logic = CurrentHalServiceLogic<TScanner>()) {
            logic->RegisterScanner(scanner, processId);
        }
    }
    void UnregisterScanner(IPYRHALScannerBase* scanner) override
    {
        if (CPYRHALServiceModuleT<TScanner>* logic = CurrentHalServiceLogic<TScanner>()) {
            logic->UnregisterScanner(scanner);
        }
    }

    TScanner* Scanner() const { return m_pScanner; }

    // The session codes the service queued on this object, handed to its
    // driver on the apartment's thread; the object stays as for a call of
    // its own while they go (the module's idle loop holds a reference to
    // the COM object meanwhile).
    void DeliverSessionStates()
    {
        CallInProgress call(*this);
        if (m_pScanner != nullptr) m_pScanner->DeliverSessionStates();
    }

protected:
    // A call of this object, for as long as it runs. A driver call that waits
    // for the device serves the apartment's messages, so another client's
    // call can run inside it; when that one finds this object's client ended,
    // the scanner object still runs the outer call and goes once it returns.
    class CallInProgress {
    public:
        explicit CallInProgress(CHALScannnerT& owner) : m_owner(owner) { ++m_owner.m_callsInProgress; }
        ~CallInProgress()
        {
            if (--m_owner.m_callsInProgress == 0 && m_owner.m_releaseAfterCalls) m_owner.ReleaseScanner();
        }
        CallInProgress(const CallInProgress&) = delete;
        CallInProgress& operator=(const CallInProgress&) = delete;

    private:
        CHALScannnerT& m_owner;
    };

    // The client scanner object of a new COM object, listed at the module.
    void CreateScanner()
    {
        CPYRHALServiceModuleT<TScanner>* logic = CurrentHalServiceLogic<TScanner>();
        if (logic == nullptr) return;
        m_pScanner = new (std::nothrow)
            TScanner(this, logic->m_strSymbolicName, logic->m_strDriverFileName, logic->m_strFirmwareUpdater, false);
        if (m_pScanner != nullptr) logic->AddClient(m_pScanner);
    }
    void CheckClientsFirst()
    {
        if (CPYRHALServiceModuleT<TScanner>* logic = CurrentHalServiceLogic<TScanner>()) logic->CheckClientsNow();
    }

    // A driver call that waits for the device serves the apartment, so the
    // next client's call would run inside it, on the same thread: inside a
    // transaction with the device (the command lock admits its owner again)
    // and holding it up until that call returns, for up to 10000 ms when
    // it waits for the lock or for an open while another client holds the
    // lock (the other client's pages stop for all that time). So a client's
    // call inside another one is postponed: the stub runs it again once that
    // call has returned, and the answer given here is never sent. Only a
    // lock lets calls in while it waits (it holds nothing then: the lock
    // holder's reads and unlock run inside it, and other waiters wait
    // inside it too); an open holds the scanner while it reads its
    // configuration, and a waiter inside it would wait for the open itself.
    static bool RunsLaterInsideAnotherCall(bool isLock) { return platform::com::PostponeCallInsideAnother(isLock); }

    // Every call first hands the object's queued session codes to its
    // driver, inside its own frame and before its own work.
    HRESULT ForwardLockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout)
    {
        // The codes go while the call lets no waiter in (a session code may
        // hold the driver's session lock while it waits); from then on its
        // wait for the lock does, and the calls held back meanwhile run at
        // once, inside it.
        if (RunsLaterInsideAnotherCall(false)) return S_OK;
        DeliverSessionStates();
        RunsLaterInsideAnotherCall(true);
        CheckClientsFirst();
        CallInProgress call(*this);
        if (m_pScanner == nullptr) return E_UNEXPECTED;
        return m_pScanner->raw_LockScanner(lPID, lpStatus, dwTimeout);
    }
    HRESULT ForwardUnlockScanner(LONG* lpStatus)
    {
        if (RunsLaterInsideAnotherCall(false)) return S_OK;
        DeliverSessionStates();
        CallInProgress call(*this);
        if (m_pScanner == nullptr) return E_UNEXPECTED;
        return m_pScanner->raw_UnlockScanner(lpStatus);
    }
    HRESULT ForwardControl(LONG lCC, BSTR strXMLIn, BSTR* strXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut)
    {
        if (RunsLaterInsideAnotherCall(false)) return S_OK;
        DeliverSessionStates();
        if (lCC == PYRHAL_CC_OPEN) CheckClientsFirst();
        CallInProgress call(*this);
        if (m_pScanner == nullptr) return E_UNEXPECTED;
        const bool namesProcess = lCC == PYRHAL_CC_SET_PROCESS_ID && pvBufIn != nullptr && pvBufIn->vt == VT_UI4;
        // The process named here is the one the client check trusts: a
        // caller in another process may name only itself.
        const DWORD caller = platform::com::CallingProcessId();
        if (namesProcess && caller != 0 && pvBufIn->ulVal != caller) return E_ACCESSDENIED;
        const HRESULT hr = m_pScanner->raw_Control(lCC, strXMLIn, strXMLOut, pvBufIn, pvBufOut);
        if (namesProcess && SUCCEEDED(hr)) {
            if (CPYRHALServiceModuleT<TScanner>* logic = CurrentHalServiceLogic<TScanner>()) {
                const std::optional<std::uint64_t> started = platform::sync::StartTimeOf(pvBufIn->ulVal);
                logic->NoteClientProcess(m_pScanner, pvBufIn->ulVal, started.value_or(0));
            }
        }
        return hr;
    }
    HRESULT ForwardRead(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary)
    {
        if (RunsLaterInsideAnotherCall(false)) return S_OK;
        DeliverSessionStates();
        CallInProgress call(*this);
        if (m_pScanner == nullptr) return E_UNEXPECTED;
        return m_pScanner->raw_Read(strMMRasterName, strMMMetaData, lSessionBoundary);
    }

    TScanner* m_pScanner = nullptr;

private:
    // On the apartment's thread; atomic for the client check that a thread
    // without a loop runs.
    std::atomic<int> m_callsInProgress{0};
    std::atomic<bool> m_releaseAfterCalls{false};
};

// What the ten classes share; T is the class, pclsid its identifier.
template <class T, const CLSID* pclsid>
class CPYRHALScannerClassT : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<T, pclsid>,
                             public IConnectionPointContainerImpl<T>,
                             public CProxy_IPYRHALEvents<T>,
                             public IDispatchImpl<IPYRHAL, &IID_IPYRHAL, &LIBID_PYRHALLib, 1, 0>,
                             public CHALScannnerT<CPYRHALScanner> {
public:
    HRESULT FinalConstruct()
    {
        CreateScanner();
        return S_OK;
    }
    void FinalRelease() { ReleaseScanner(); }

    HRESULT STDMETHODCALLTYPE LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout) override
    {
        return ForwardLockScanner(lPID, lpStatus, dwTimeout);
    }
    HRESULT STDMETHODCALLTYPE UnlockScanner(LONG* lpStatus) override { return ForwardUnlockScanner(lpStatus); }
    HRESULT STDMETHODCALLTYPE Control(LONG lCC, BSTR strXMLIn, BSTR* strXMLOut, VARIANT* pvBufIn,
                                      VARIANT* pvBufOut) override
    {
        return ForwardControl(lCC, strXMLIn, strXMLOut, pvBufIn, pvBufOut);
    }
    HRESULT STDMETHODCALLTYPE Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary) override
    {
        return ForwardRead(strMMRasterName, strMMMetaData, lSessionBoundary);
    }
};

#define J82_HAL_SCANNER_CLASS(N)                                                                       \
    extern const CLSID CLSID_PYRHALJ82_##N;                                                            \
    class CPYRHALScanner_##N : public CPYRHALScannerClassT<CPYRHALScanner_##N, &CLSID_PYRHALJ82_##N> { \
    public:                                                                                            \
        BEGIN_COM_MAP(CPYRHALScanner_##N)                                                              \
            COM_INTERFACE_ENTRY(IPYRHAL)                                                               \
            COM_INTERFACE_ENTRY(IDispatch)                                                             \
            COM_INTERFACE_ENTRY(IConnectionPointContainer)                                             \
        END_COM_MAP()                                                                                  \
        BEGIN_CONNECTION_POINT_MAP(CPYRHALScanner_##N)                                                 \
        CONNECTION_POINT_ENTRY(DIID_IPYRHALEvents)                                                     \
        END_CONNECTION_POINT_MAP()                                                                     \
    };

J82_HAL_SCANNER_CLASS(0)
J82_HAL_SCANNER_CLASS(1)
J82_HAL_SCANNER_CLASS(2)
J82_HAL_SCANNER_CLASS(3)
J82_HAL_SCANNER_CLASS(4)
J82_HAL_SCANNER_CLASS(5)
J82_HAL_SCANNER_CLASS(6)
J82_HAL_SCANNER_CLASS(7)
J82_HAL_SCANNER_CLASS(8)
J82_HAL_SCANNER_CLASS(9)

#undef J82_HAL_SCANNER_CLASS
