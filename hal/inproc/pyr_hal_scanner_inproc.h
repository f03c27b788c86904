#pragma once

// The in-process HAL's forwarding logic: it answers the scanner list
// itself, connects to one HAL service object at the first open, tells it
// this process's id and forwards every further request to it; the capture
// pipeline's operations (configure, produce a page, named buffers, the
// user-interface module) are built on the same forwarding.
#include <array>
#include <atomic>
#include <optional>
#include <string>

#include "hal/api/capture_pipeline.h"
#include "hal/api/pyrhal.h"
#include "platform/base/mutex.h"
#include "platform/windows.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "rasterbuffers/vbuffer_interfaces.h"
#include "support/logging/log_client.h"

constexpr size_t kHalServiceClassCount = 10;

// Calls inside a wait. Free-threaded: every call runs on its caller's
// thread and calls may overlap. This object calls no driver itself; its
// waits are the calls it forwards to the HAL service in J82HQ, each a call
// across processes whose caller waits for the answer. J82HQ never calls
// back into this process, so nothing of this object runs inside those
// waits; a wait of a single-threaded apartment's thread serves that
// apartment's incoming calls, which may be another object's, or this
// object's from another apartment of the client: such a call runs
// unlocked, and its own lock or unlock waits for the service lock below
// until the outer call has returned (it would deadlock only if it came in
// on the lock's own thread, which no client of the pipeline does). What a
// call inside may touch: the atomics and the pipeline's state, under the
// pipeline lock, which no forward holds.
class CPYRHALScannerInProc {
    J82_LOG_CLIENT_METHODS(u"CPYRHALScannerInProc Interface")

public:
    CPYRHALScannerInProc();
    virtual ~CPYRHALScannerInProc();
    CPYRHALScannerInProc(const CPYRHALScannerInProc&) = delete;
    CPYRHALScannerInProc& operator=(const CPYRHALScannerInProc&) = delete;

    // The object's memory-manager interface (none here).
    virtual IPYRMemMgr* GetMemMgrInterface() { return nullptr; }
    virtual HRESULT LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout) J82_EXCLUDES(m_lock);
    virtual HRESULT UnlockScanner(LONG* lpStatus) J82_EXCLUDES(m_lock);
    virtual HRESULT raw_Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary);
    virtual HRESULT raw_Control(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut);
    virtual HRESULT Configure(LONG lModuleId, IPYRModule* modPrecursor, IPYRModule* modSuccessor, IUnknown* pController,
                              BSTR strSettings) J82_EXCLUDES(m_pipelineLock);
    virtual HRESULT Produce(IUnknown* plData) J82_EXCLUDES(m_pipelineLock);
    virtual HRESULT CreateMMFile(BSTR strName, LONG lReqSize);
    virtual HRESULT ReleaseMMFile(BSTR strName);
    virtual HRESULT raw_DLLPath(BSTR* strDLLPath);

    // raw_Control with the bare code, the text and local output arguments.
    HRESULT SendHALControl(LONG lControlCode, BSTR strXMLIn);

protected:
    // Filled by the COM class.
    std::u16string m_strModelName;
    std::array<std::u16string, kHalServiceClassCount> m_strServiceClassIds;
    std::u16string m_strModuleFileName;
    std::u16string m_strUIModuleFileName;

private:
    // PYRHAL_CC_OPEN: connects at the first open, then forwards it.
    HRESULT Connect(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut)
        J82_EXCLUDES(m_lock);
    // The open request's class identifier; false (logged) when the text is
    // no document or its root's text no class identifier.
    bool ParseServiceClass(BSTR strXMLIn, CLSID& clsid);
    // Creates the service object once, and names this process to it until
    // that succeeded; the lock is held.
    HRESULT ConnectLocked(const CLSID& clsid) J82_REQUIRES(m_lock);
    HRESULT SendProcessId(IPYRHAL* service);
    HRESULT Forward(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut);
    // The settings a Configure before the open left, sent after the open;
    // the open's result unless they are refused. A refusal closes the
    // scanner again, so that it is not open while the client is told that
    // the open failed, and keeps the settings for the next open.
    HRESULT ApplyPendingSettings(HRESULT openResult) J82_EXCLUDES(m_pipelineLock);
    std::u16string HalIdList() const;
    // Produce's parts: the meta record's header cleared before the read,
    // and the record applied to the payload after it.
    HRESULT ClearMetaRecord();
    // S_FALSE when the buffer holds no record.
    HRESULT ApplyMetaRecord(IRasterBlocks* blocks, IUnknown* descriptor);
    // A view of all of the meta buffer, mapped at the first page and kept
    // as long as the buffer (which lives as long as the object); S_FALSE
    // (no view) when there is no meta buffer.
    HRESULT MetaView(BYTE*& view, uint64_t& size) J82_EXCLUDES(m_pipelineLock);

    // The service lock: held around the service's LockScanner and
    // UnlockScanner and around the connect (the creation of the service
    // object and the process id sent to it), so across calls into J82HQ
    // that wait, the lock call for up to the client's time-out. Guards the
    // connect's state. Not re-entrant: nothing this object does while it
    // holds it comes back into the object (J82HQ never calls back). Never
    // held together with the pipeline lock.
    platform::Mutex m_lock;
    std::atomic<bool> m_bLocked{false};
    // Written once, under the lock, by the first successful creation.
    std::atomic<IPYRHAL*> m_pService{nullptr};
    // Set once the service took this process's id.
    bool m_bProcessIdSent J82_GUARDED_BY(m_lock) = false;
    // The pipeline lock: guards the meta buffer and its view, the
    // controller and the pending settings. Held only for the buffer's own
    // calls (create, name, map: in-process, none waits) and the controller's
    // reference, never across a call to the service; the last lock taken.
    platform::Mutex m_pipelineLock;
    IVBuffer* m_pMetaBuffer J82_GUARDED_BY(m_pipelineLock) = nullptr;
    BYTE* m_pMetaView J82_GUARDED_BY(m_pipelineLock) = nullptr;
    LONGLONG m_metaViewSize J82_GUARDED_BY(m_pipelineLock) = 0;
    IModuleController* m_pController J82_GUARDED_BY(m_pipelineLock) = nullptr;
    std::optional<std::u16string> m_pendingSettings J82_GUARDED_BY(m_pipelineLock);
    // An open the service answered S_OK (with its pending settings taken)
    // and no close since: settings go to the service at once, else they
    // wait for the next open.
    std::atomic<bool> m_bServiceOpened{false};
    CLSID m_clsidService J82_GUARDED_BY(m_lock){};
};
