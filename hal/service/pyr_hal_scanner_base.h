#pragma once

// The HAL scanner object: one per client COM object and one internal object
// of the service. Each binds the driver library J82LD itself, holds its own
// device handle, lock state, kept shared-memory mappings and raster-block
// manager, and knows the parent that owns it.
//
// Calls inside a driver wait. Every wait of the driver for the device, its
// semaphore or a thread serves the waiting thread's messages, and in J82HQ
// the apartment's calls, so on the apartment's thread a driver call can
// have other calls run inside it:
// - inside raw_LockScanner's wait for the driver lock (up to the client's
//   time-out, holding this object's lock): every client's calls, this
//   object's own included (its client's unlock, close, control and reads
//   from another of its threads), other objects' opens and locks, the
//   creation and release of objects, and the client check, which may
//   destroy other scanner objects (never one whose call is running:
//   CallInProgress keeps it until that call has returned);
// - inside any other driver call (an open, a read, a control, an unlock or
//   close): no call of the HAL interface (they are postponed until the
//   outer call has returned), only the apartment's other calls: the
//   creation of a client object (its driver loaded, listed at the module)
//   and the release of one whose client let it go or ended, whose
//   destructor unlocks and closes its own scanner;
// - on the service control handler's thread the internal object's button
//   poll start and stop run beside the apartment, never inside its waits;
//   for a client object that thread only queues the session codes, which
//   the apartment hands to the driver at the start of the object's next
//   call or in its idle loop (DeliverSessionStates).
// So a call inside a wait may touch another scanner object whole, the
// process-wide open lock and in-use mark, the module's client and
// registered lists, and of this object only what a call of its own client
// touches (the lock state, the kept buffers and mappings, the client's
// process id); it never destroys this object while a call runs in it.
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "hal/service/chunk_descriptor.h"
#include "hal/service/chunk_document.h"
#include "hal/service/chunk_fields.h"
#include "hal/service/hal_control_row.h"
#include "hal/service/hal_scanner_parent.h"
#include "hal/service/operation_text.h"
#include "hal/service/pyr_hal_scanner_base_interface.h"
#include "hal/service/read_buffers.h"
#include "platform/base/mutex.h"
#include "platform/windows.h"
#include "rasterbuffers/raster_block_descriptor_interface.h"
#include "rasterbuffers/raster_blocks_interfaces.h"
#include "support/logging/log_client.h"
#include "support/xml/msxml6_store_stl.h"

// The driver's two exports.
using LLDControlFunction = int (*)(void* pvDevHandle, DWORD dwControlCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut,
                                   const void* pvBufIn, size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut,
                                   BSTR* pstrError);
using LLDReadFunction = int (*)(void* pvDevHandle, BYTE* pbyBufferOut, size_t* pstActualSizeOut, BSTR* pstrMetaOut,
                                DWORD* pdwBoundary);

class CPYRHALScannerBase : public IPYRHALScannerBase {
    J82_LOG_CLIENT_METHODS(u"CPYRHALScannerBase Interface")

public:
    // strDriverFileName is the driver's file name ("J82LD.dll"); it is
    // loaded from the driver folder by its full path.
    CPYRHALScannerBase(IHALScannerParent* pParent, const std::u16string& strSymbolicName,
                       const std::u16string& strDriverFileName, const std::u16string& strFirmwareUpdater,
                       bool bInternal);
    ~CPYRHALScannerBase() override;

    HRESULT raw_LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout) override;
    HRESULT raw_UnlockScanner(LONG* lpStatus) override;
    HRESULT raw_Control(LONG lCC, BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut) override;
    HRESULT raw_Read(BSTR strMMRasterName, BSTR strMMMetaData, LONG lSessionBoundary) override;
    DWORD SessionStateChanged(DWORD dwEventType) override;
    // The service's codes for a client object (NotifyAllLLDs on the service
    // control handler's thread): kept in the order they came, never waiting
    // for the object or its driver, until the apartment's thread hands them
    // to the driver (DeliverSessionStates).
    void QueueSessionState(DWORD dwEventType) J82_EXCLUDES(m_pendingStatesLock);
    bool HasPendingSessionStates() const J82_EXCLUDES(m_pendingStatesLock);
    // Hands each queued code to the driver in order (SessionStateChanged,
    // under the object lock). On the apartment's thread, the one thread that
    // takes a client object's lock, so it never waits for another thread.
    void DeliverSessionStates() J82_EXCLUDES(m_pendingStatesLock);
    DWORD ScannerThread() override;
    BOOL IsFirmwareForUpdate() override { return FALSE; }
    DWORD GetClientProcessId() override { return m_dwClientProcessId.load(); }
    DWORD GetClientSessionId() override { return m_dwClientSessionId.load(); }
    IHALScannerParent* GetParent() override { return m_pParent; }
    BOOL IsCalibrationNeeded() override { return FALSE; }
    void EnableButtonPolling(BOOL bEnable) override { m_bPollingEnabled = bEnable != FALSE; }
    void DeviceEvent(DWORD, const std::u16string&, const GUID&) override {}
    BOOL ServiceIdle(BOOL) override { return FALSE; }

    bool OpenScanner() override;
    void CloseScanner() override;
    void StartScannerThread() override;
    void StopScannerThread() override;
    DWORD ReadDisableButtons(const std::u16string& strModel) override;
    int ReadFromLLD(void* pvDevHandle, BYTE* pbyBuffer, size_t* pstSize, BSTR* pstrMeta, DWORD* pdwBoundary) override;
    int UpdateCountersInRegistry(void* pvDevHandle) override;
    void OnScannerOpened() override {}

    // Whether the driver library is bound, the scanner open, the driver lock
    // held, and the mirror switch of HWProps.ini.
    bool HasDriver() const { return m_pfnControl != nullptr; }
    bool IsScannerOpened() const { return m_bScannerOpened.load(); }
    bool IsLocked() const { return m_bLocked.load(); }
    bool MirrorsCounters() const { return m_bMirrorCounters; }
    bool IsPollingEnabled() const { return m_bPollingEnabled.load(); }
    bool IsScannerThreadRunning() const { return m_hThread != nullptr; }
    // Tells a scanner thread still running to stop and waits for its end,
    // once per thread up to the thread wait; true when no thread runs. A
    // thread that did not end still uses this object, the scanner and the
    // driver: its owner keeps the object (the service until its process
    // ends).
    bool EndScannerThread();

    // The table of the control dispatch: one row per PYRHAL_CC_* code, in
    // code order (hal_control_table.cpp).
    static std::span<const HalControlRow> ControlCodes();

    CPYRHALScannerBase(const CPYRHALScannerBase&) = delete;
    CPYRHALScannerBase& operator=(const CPYRHALScannerBase&) = delete;

protected:
    // The driver's Control export with the object's handle conventions; true
    // when the driver answered success. Without a driver: false.
    bool CallLLD(void* pvDevHandle, DWORD dwCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn,
                 size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut, BSTR* pstrError);
    // Parses a document into a store with its root element as context, so
    // that paths select from it.
    static bool ParseDocument(MSXML6StoreSTL& store, const WCHAR* xml);
    // /Result/ErrorCode of a driver error document (1 when there is none).
    int ErrorCodeOf(BSTR strError);
    void* DeviceHandle() const { return m_pvDevHandle; }
    const std::u16string& SymbolicName() const { return m_strSymbolicName; }
    // Events the scanner thread waits on or signals.
    HANDLE StopEvent() const { return m_hStopEvent; }
    HANDLE StartedEvent() const { return m_hStartedEvent; }
    // The thread gives up: it clears this before it signals the started event.
    void GiveUpThreadStart() { m_bThreadReady = false; }
    void SetThreadReady() { m_bThreadReady = true; }
    // EndScannerThread, and for an object destroyed while its thread still
    // runs the wait for that thread: the class whose ScannerThread runs
    // calls it in its destructor, before its own parts go.
    void JoinScannerThread();
    // CloseScanner acts only when it is set.
    bool m_bUnloadLLDOnDeviceRemove = false;

private:
    // The handlers of the codes that need more than the common forward; the
    // table names them (hal_control_table.cpp).
    struct ControlHandlers;
    // The common forward of a row: its VARIANT checks, then the driver call
    // with the row's code, texts and buffers, its traces and the results 12
    // (a driver failure) and E_FAIL (no driver).
    HRESULT ForwardRow(const HalControlRow& row, HalControlCall& call);
    // The driver call and traces of a forward whose buffers are known. The
    // device handle goes along when the driver code is a device's.
    HRESULT ForwardCode(const WCHAR* name, DWORD dwCode, BSTR strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn,
                        size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut, bool traceFailure, BSTR* pstrError);
    // ... whose output is a DWORD into the client's pvBufOut, traced as a
    // number.
    HRESULT ForwardDwordOut(const WCHAR* name, DWORD dwCode, BSTR strXMLIn, BSTR* pstrXMLOut, const void* pvBufIn,
                            size_t stSizeIn, VARIANT* pvBufOut, bool traceFailure, BSTR* pstrError);
    void* DriverHandleFor(DWORD dwCode) const;
    HRESULT ControlOpen(BSTR* pstrError);
    HRESULT ControlClose();
    HRESULT ControlAllocateRasterBlocks(BSTR strXMLIn, BSTR* pstrXMLOut);
    HRESULT ControlAllocateVBuffer(BSTR strXMLIn);
    HRESULT ControlReleaseVBuffer(BSTR strXMLIn);
    HRESULT ControlPassThrough(BSTR strXMLIn, BSTR* pstrXMLOut, VARIANT* pvBufIn, VARIANT* pvBufOut, BSTR* pstrError);
    HRESULT ControlExtractHelp(BSTR strXMLIn);
    // Copies one chunk's metadata document (the result store's) into the
    // chunk descriptor; duplex := the chunk comes from a two-sided scan.
    // The fields it reads of the document are kept in m_chunkFields, whose
    // current fields then answer the read's own look-ups of the chunk.
    bool CopyMetaToRasterBlock(ChunkDocument& store, IRasterBlockDescriptor* pDescriptor, bool bFirstChunk,
                               bool& bDuplex);
    bool ReadChunkFields(ChunkDocument& store, ChunkFields& fields);
    // The scanner's background raster, once per read; a failed fetch of
    // the bytes goes into the block descriptor and the operation document.
    HRESULT FetchBackground(IRasterBlockDescriptor* pBlock, std::vector<BYTE>& background);
    // The operation document and the background into the client's
    // metadata buffer; a failure when the buffer cannot take them.
    HRESULT WriteMetadataBuffer(const OperationText& operation, IVBuffer* pMeta, const std::vector<BYTE>& background);
    // The client's buffers of a read opened afresh, in the order a read
    // opens them (the metadata buffer only when openMeta), the scanner
    // marked in use and the block set attached to the raster buffer.
    HRESULT OpenReadBuffers(BSTR strMMRasterName, BSTR strMMMetaData, bool openMeta, IVBuffer*& raster, IVBuffer*& meta,
                            IRasterBlocks*& blocks);
    void LoadDriver();
    void FreeDriver();
    // Clears the process-wide in-use mark when this object's client set it.
    void ClearInUseMarkOfClient();
    // Unlocks and closes through the driver as the destructor and
    // PYRHAL_CC_CLOSE do; false when the close failed.
    bool UnlockAndDisconnect();
    // The bounded wait for the thread's end, once per thread: a thread
    // that overran it is only looked at again. True when it ended.
    bool WaitForThreadEnd();
    void CloseThreadEvents();

    IHALScannerParent* m_pParent;
    std::atomic<DWORD> m_dwClientProcessId{0};
    std::atomic<DWORD> m_dwClientSessionId{0xFFFFFFFFu};
    // Set by PYRHAL_CC_SET_PROCESS_ID only: a lock needs it.
    std::atomic<bool> m_bProcessIdRecorded{false};
    std::atomic<bool> m_bLocked{false};
    std::atomic<bool> m_bPollingEnabled{true};
    bool m_bMirrorCounters = false;
    // The object lock: serialises raw_LockScanner, raw_UnlockScanner, the
    // close of PYRHAL_CC_CLOSE and the hand-over of the service's session
    // codes to the driver. Taken on the apartment's thread only (a test that
    // drives the object without the apartment takes it on its own thread):
    // the service control handler's thread queues its codes and never takes
    // it, so no other thread waits for it while the apartment holds it in a
    // wait. Held across the driver's lock, unlock, close and session calls,
    // so across their waits: inside raw_LockScanner's wait for the driver
    // lock this object's own unlock and close run on the same thread and take
    // it again, hence re-entrant for its owner; other objects' calls, opens
    // (the open lock) and the client check (the module's client list) run
    // inside it too. Taken before the in-use lock and before the queue's
    // lock. The fields it serialises are atomics or the apartment's own; it
    // guards no field of its own.
    platform::RecursiveMutex m_objectLock;
    // Guards the codes queued for the driver: taken by the handler's thread
    // to add one and by the apartment's to take one; held only around the
    // queue, never across a call or a wait, the last lock taken.
    mutable platform::Mutex m_pendingStatesLock;
    std::deque<DWORD> m_pendingStates J82_GUARDED_BY(m_pendingStatesLock);
    std::map<std::u16string, HANDLE> m_keptMappings;
    HMODULE m_hDriver = nullptr;
    LLDControlFunction m_pfnControl = nullptr;
    LLDReadFunction m_pfnRead = nullptr;
    std::atomic<bool> m_bScannerOpened{false};
    // Set by the opens and closes of the service's threads, read by the
    // poll thread.
    std::atomic<void*> m_pvDevHandle{nullptr};
    HANDLE m_hThread = nullptr;
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hStartedEvent = nullptr;
    std::atomic<bool> m_bThreadReady{false};
    // The thread was told to stop and did not end within the wait.
    std::atomic<bool> m_bThreadOverdue{false};
    std::u16string m_strSymbolicName;
    std::u16string m_strDriverFileName;
    std::u16string m_strFirmwareUpdater;
    bool m_bInternal;
    std::unique_ptr<MSXML6StoreSTL> m_pResultStore;
    // A read's chunk documents, its operation document, and the client's
    // buffers kept between reads while the lock is held.
    ChunkDocument m_chunkDocument;
    ChunkDescriptor m_chunkDescriptor;
    ChunkFieldsCache m_chunkFields;
    OperationText m_operationText;
    ReadBuffers m_readBuffers;
    IRasterBlocks* m_pRasterBlocks = nullptr;
};
