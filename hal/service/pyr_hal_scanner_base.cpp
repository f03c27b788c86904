/*
 * Binds a driver library to each object and runs a scanner through it. The constructor loads the
 * library, OpenScanner obtains the device handle, and raw_LockScanner and raw_UnlockScanner claim
 * and release the device for a client process. Control calls go through CallLLD, and ErrorCodeOf
 * reads the error document of a failed lock. StartScannerThread opens the scanner before it
 * creates the thread, and StopScannerThread closes it only once the thread has ended. The
 * destructor keeps the same dependency order: thread, driver lock, device handle, library.
 */
#include "hal/service/pyr_hal_scanner_base.h"
#include "hal/api/hal_results.h"

#include "driver/api/lld_control_codes.h"
#include "driver/api/lld_result_codes.h"
#include "hal/service/hal_process_locks.h"
#include "platform/com/activation.h"
#include "platform/files/modules.h"
#include "platform/files/private_profile.h"
#include "platform/registry/registry.h"
#include "platform/services/console_session.h"
#include "platform/sync/sync.h"
#include "support/logging/func_trace.h"
#include "support/utilities/driver_path.h"
#include "support/utilities/program_folders.h"

namespace {

constexpr DWORD kThreadWaitMs = 60000;
// With a pause after each failed try, an open that never succeeds sleeps 10 * 500 ms = 5 seconds
// in addition to the driver's own time.
constexpr int kOpenTries = 10;
constexpr DWORD kOpenPauseMs = 500;

// The parameter must have been an IPYRHALScannerBase pointer when it became a void pointer,
// because the cast back is valid only to that same type. The virtual call then reaches the most
// derived thread body.
DWORD WINAPI ScannerThreadEntry(LPVOID parameter)
{
    return static_cast<IPYRHALScannerBase*>(parameter)->ScannerThread();
}

// The driver folder: the maker's folder under the common program files
// folder, as start-up put it in front of the search path.
std::u16string DriverFolderPath()
{
    std::u16string folder = DriverFolder();
    // The common files folder is asked for only when DriverFolder has no answer.
    if (folder.empty() && !GetCommonFilesFolder(folder)) return {};
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder;
}

}  // namespace

CPYRHALScannerBase::CPYRHALScannerBase(IHALScannerParent* pParent, const std::u16string& strSymbolicName,
                                       const std::u16string& strDriverFileName,
                                       const std::u16string& strFirmwareUpdater, bool bInternal)
    : m_pParent(pParent),
      m_strSymbolicName(strSymbolicName),
      m_strDriverFileName(strDriverFileName),
      m_strFirmwareUpdater(strFirmwareUpdater),
      m_bInternal(bInternal)
{
    CoFreeUnusedLibraries();
    // A failed load does not fail the construction: the object lives on without function pointers,
    // and CallLLD then answers false.
    LoadDriver();
    m_pResultStore = std::make_unique<MSXML6StoreSTL>();

    std::u16string modelFolder;
    if (GetProgramFilesX86Folder(u"J82", modelFolder)) {
        const std::u16string ini = modelFolder + u"HWProps.ini";
        // The default of 0 keeps mirroring off when the file or the key is missing.
        m_bMirrorCounters = GetPrivateProfileIntW(u"HAL", u"UpdateCountersInRegistry", 0, ini.c_str()) != 0;
    }
}

void CPYRHALScannerBase::LoadDriver()
{
    // By its full path in the driver folder: a service must not search for
    // the library it runs as its own code.
    const std::u16string path = DriverFolderPath() + m_strDriverFileName;
    LOG_INFO_MSG(u"Attempting to load LLD named %s", path.c_str());
    m_hDriver = LoadLibraryW(path.c_str());
    if (m_hDriver == nullptr) {
        LOG_ERROR_MSG(u"Failed to Load LLD Name: %s, GetLastError=0x%08X", path.c_str(), GetLastError());
        return;
    }
    auto control = reinterpret_cast<LLDControlFunction>(GetProcAddress(m_hDriver, "Control"));
    if (control == nullptr) LOG_ERROR_MSG(u"Failed to import Control function, GetLastError=0x%08X", GetLastError());
    auto read = reinterpret_cast<LLDReadFunction>(GetProcAddress(m_hDriver, "Read"));
    if (read == nullptr) LOG_ERROR_MSG(u"Failed to import Read function, GetLastError=0x%08X", GetLastError());
    // Both exports are needed or the library is let go again, so a non-null m_pfnControl alone
    // tells that the driver is fully bound.
    if (control == nullptr || read == nullptr) {
        FreeLibrary(m_hDriver);
        m_hDriver = nullptr;
        return;
    }
    m_pfnControl = control;
    m_pfnRead = read;
}

void CPYRHALScannerBase::FreeDriver()
{
    // The pointers go before the library does, so that none is left pointing into unloaded code.
    m_pfnControl = nullptr;
    m_pfnRead = nullptr;
    if (m_hDriver != nullptr) FreeLibrary(m_hDriver);
    m_hDriver = nullptr;
}

CPYRHALScannerBase::~CPYRHALScannerBase()
{
    FUNC_TRACE(u"CPYRHALScannerBase::~CPYRHALScannerBase");
    (void)funcTrace_;
    for (const auto& [name, mapping] : m_keptMappings) {
        LOG_INFO_MSG(u"Closing orphaned MMFile: %s", name.c_str());
        if (mapping != nullptr) CloseHandle(mapping);
    }
    m_keptMappings.clear();
    if (m_pRasterBlocks != nullptr) m_pRasterBlocks->Release();
    m_pRasterBlocks = nullptr;
    m_readBuffers.Release();
    // The unlock and close below free their error texts without parsing them, so they do not need
    // this store.
    m_pResultStore.reset();

    // Returns at once when a derived destructor has already joined the thread. The events, the
    // device handle and the library may go only after this.
    JoinScannerThread();
    CloseThreadEvents();

    UnlockAndDisconnect();
    // Comes last because the unlock and the close are calls into this library.
    FreeDriver();
    FUNC_TRACE_END();
}

// Unlocks before it closes, and does each only if its flag is set, so a second call does nothing
// and returns true. A failed unlock is only logged; the result speaks for the close alone.
bool CPYRHALScannerBase::UnlockAndDisconnect()
{
    bool closed = true;
    m_readBuffers.Release();
    if (m_bLocked) {
        // Cleared whatever the driver answers, so a failed unlock is not tried again by a later
        // close or by the destructor.
        m_bLocked = false;
        ClearInUseMarkOfClient();
        LOG_INFO_MSG(u"Attempting to close the scanner: %s", m_strSymbolicName.c_str());
        BSTR error = nullptr;
        if (!CallLLD(m_pvDevHandle, PYRLLD_CC_UNLOCK_SCANNER, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error))
            LOG_ERROR_MSG(u"Failed to unlock scanner");
        SysFreeString(error);
    }
    if (m_bScannerOpened) {
        m_bScannerOpened = false;
        LOG_INFO_MSG(u"Attempting to close the scanner: %s", m_strSymbolicName.c_str());
        BSTR error = nullptr;
        bool ok;
        {
            platform::RecursiveMutexLock guard(m_objectLock);
            ok = CallLLD(m_pvDevHandle, PYRLLD_CC_CLOSE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error);
        }
        if (!ok) {
            LOG_ERROR_MSG(u"Failed to disconnect scanner");
            closed = false;
        }
        SysFreeString(error);
        // The handle is dropped even after a failed close; using the scanner again takes a new
        // open.
        m_pvDevHandle = nullptr;
    }
    return closed;
}

void CPYRHALScannerBase::ClearInUseMarkOfClient() { hal_locks::ClearInUseMarkOf(m_dwClientProcessId.load()); }

bool CPYRHALScannerBase::CallLLD(void* pvDevHandle, DWORD dwCode, const WCHAR* strXMLIn, BSTR* pstrXMLOut,
                                 const void* pvBufIn, size_t stSizeIn, void* pvBufOut, size_t* pstSizeOut,
                                 BSTR* pstrError)
{
    if (m_pfnControl == nullptr) return false;
    // Frees the text of an earlier call, so one variable can serve several calls in a row, as in
    // CloseScanner. It must therefore start as null or hold a valid BSTR.
    if (pstrError != nullptr) {
        SysFreeString(*pstrError);
        *pstrError = nullptr;
    }
    return m_pfnControl(pvDevHandle, dwCode, strXMLIn, pstrXMLOut, pvBufIn, stSizeIn, pvBufOut, pstSizeOut,
                        pstrError) != 0;
}

bool CPYRHALScannerBase::ParseDocument(MSXML6StoreSTL& store, const WCHAR* xml)
{
    return xml != nullptr && store.ParseXML(xml) && store.SeekRootNode();
}

int CPYRHALScannerBase::ErrorCodeOf(BSTR strError)
{
    // A missing text, one that does not parse and one without the element all give 1. The parse
    // goes into m_pResultStore, which must still exist.
    if (strError == nullptr || !ParseDocument(*m_pResultStore, strError)) return 1;
    return m_pResultStore->GetInt(u"/Result/ErrorCode", 1);
}

// The outcome is in the HRESULT; *lpStatus is just set to 0. The checks run in order: driver
// present, lock already held, client in the console session, and only then the driver's own lock.
HRESULT CPYRHALScannerBase::raw_LockScanner(LONG lPID, LONG* lpStatus, DWORD dwTimeout)
{
    HRESULT hr = E_FAIL;
    FUNC_TRACE(u"CPYRHALScannerBase::raw_LockScanner");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"LONG lPID = 0x%08X, LONG* lpStatus = 0x%08X, DWORD dwTimeout = %d", lPID,
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(lpStatus)), dwTimeout);
    FUNC_TRACE_OUTPUTS(u"*lpStatus = 0x%08X", lpStatus, FTP_DWORD);
    if (lPID == 0 || lpStatus == nullptr) {
        hr = E_INVALIDARG;
        FUNC_TRACE_END();
        return hr;
    }
    platform::RecursiveMutexLock guard(m_objectLock);
    *lpStatus = 0;
    BSTR error = nullptr;
    const DWORD newProcessId = static_cast<DWORD>(lPID);
    if (m_pfnControl == nullptr) {
        hr = E_FAIL;
    } else if (m_bLocked) {
        // A lock under another process id: the mark the old id set would
        // otherwise outlive every unlock.
        if (m_dwClientProcessId.load() != newProcessId) {
            ClearInUseMarkOfClient();
            // The buffers kept were opened for the other process's reads.
            m_readBuffers.Release();
        }
        // Locks are not counted: a repeated lock succeeds without a driver call or a new session
        // check, and one unlock releases it however often it was taken.
        m_dwClientProcessId = newProcessId;
        hr = S_OK;
    } else if (!m_bProcessIdRecorded || m_dwClientSessionId.load() != WTSGetActiveConsoleSessionId()) {
        // Without PYRHAL_CC_SET_PROCESS_ID the session is unknown, also when
        // nobody is at the console.
        hr = kHalInUse;
    } else {
        // The driver gets the client's time-out through the input buffer, and the object lock
        // stays held while it waits.
        const DWORD timeout = dwTimeout;
        if (CallLLD(m_pvDevHandle, PYRLLD_CC_LOCK_SCANNER, nullptr, nullptr, &timeout, sizeof timeout, nullptr, nullptr,
                    &error)) {
            m_bLocked = true;
            // Recorded only on success, so a refused lock leaves the previous process id in place.
            m_dwClientProcessId = newProcessId;
            hr = S_OK;
        } else {
            // Only LLD_ERR_IN_USE is told apart for the client; other driver errors become E_FAIL.
            hr = ErrorCodeOf(error) == static_cast<int>(LLD_ERR_IN_USE) ? kHalInUse : E_FAIL;
        }
    }
    LOG_INFO_MSG(u"LockScanner Exit. lpStatus = [0x%08X]", static_cast<DWORD>(*lpStatus));
    SysFreeString(error);
    FUNC_TRACE_END();
    return hr;
}

// Unlocking an object that holds no lock succeeds without a driver call, provided the driver is
// loaded.
HRESULT CPYRHALScannerBase::raw_UnlockScanner(LONG* lpStatus)
{
    HRESULT hr = S_OK;
    FUNC_TRACE(u"CPYRHALScannerBase::raw_UnlockScanner");
    FUNC_TRACE_INPUT(SetReturnHRESULT, &hr, u"LONG* lpStatus = 0x%08X",
                     static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(lpStatus)));
    FUNC_TRACE_OUTPUTS(u"hr = 0x%08X", &hr, FTP_DWORD);
    if (lpStatus == nullptr) {
        hr = E_INVALIDARG;
        FUNC_TRACE_END();
        return hr;
    }
    platform::RecursiveMutexLock guard(m_objectLock);
    *lpStatus = 0;
    if (m_pfnControl == nullptr) {
        hr = E_FAIL;
    } else if (m_bLocked) {
        // The mark and the buffers go while the driver lock is still held, before another client
        // can take the scanner. If the driver then refuses, m_bLocked stays set and the client can
        // try again.
        ClearInUseMarkOfClient();
        m_readBuffers.Release();
        BSTR error = nullptr;
        if (CallLLD(m_pvDevHandle, PYRLLD_CC_UNLOCK_SCANNER, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error)) {
            m_bLocked = false;
            hr = S_OK;
        } else {
            hr = E_FAIL;
        }
        SysFreeString(error);
    }
    FUNC_TRACE_END();
    return hr;
}

bool CPYRHALScannerBase::OpenScanner()
{
    LOG_INFO_MSG(u"OpenScanner enter");
    if (!m_bScannerOpened) {
        LOG_INFO_MSG(u"OpenScanner - !m_bScannerOpened && m_bUnloadLLDOnDeviceRemove");
        // Held over all tries and the pauses between them, so other opens that take this
        // process-wide lock wait until this one succeeds or gives up.
        platform::RecursiveMutexLock guard(hal_locks::OpenLock());
        for (int attempt = 0; attempt < kOpenTries && !m_bScannerOpened; ++attempt) {
            // Handle and size start afresh on each try, since the driver may have written to them
            // in a failed one.
            void* handle = nullptr;
            size_t size = sizeof handle;
            BSTR error = nullptr;
            const bool opened = CallLLD(nullptr, PYRLLD_CC_OPEN, m_strSymbolicName.c_str(), nullptr, nullptr, 0,
                                        &handle, &size, &error);
            SysFreeString(error);
            if (opened) {
                // Stored before the flag is set, so a thread that sees the scanner opened also
                // finds its handle.
                m_pvDevHandle = handle;
                m_bScannerOpened = true;
                // An override runs with the open lock held and the device handle already valid.
                OnScannerOpened();
            } else {
                Sleep(kOpenPauseMs);
            }
        }
    }
    LOG_INFO_MSG(u"OpenScanner - exit %d", m_bScannerOpened ? 1 : 0);
    // Runs after the open lock is released, and also when the scanner was already open on entry.
    if (m_bScannerOpened && m_bInternal) UpdateCountersInRegistry(m_pvDevHandle);
    return m_bScannerOpened;
}

// Without m_bUnloadLLDOnDeviceRemove this does nothing, and the scanner stays open until
// UnlockAndDisconnect.
void CPYRHALScannerBase::CloseScanner()
{
    LOG_INFO_MSG(u"CloseScanner enter %d", m_bScannerOpened ? 1 : 0);
    if (m_bScannerOpened && m_bUnloadLLDOnDeviceRemove) {
        BSTR error = nullptr;
        if (m_pvDevHandle != nullptr) {
            const DWORD state = 0x8024;
            CallLLD(m_pvDevHandle, PYRLLD_CC_SESSION_STATE_CHANGED, nullptr, nullptr, &state, sizeof state, nullptr,
                    nullptr, &error);
        }
        CallLLD(m_pvDevHandle, PYRLLD_CC_CLOSE, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &error);
        SysFreeString(error);
        // Marked closed whatever the driver answered, so the next OpenScanner asks for a new
        // handle.
        m_bScannerOpened = false;
        m_pvDevHandle = nullptr;
    }
    LOG_INFO_MSG(u"CloseScanner exit");
}

// An override has to signal the started event as well, or StartScannerThread waits its full 60
// seconds and then tells the thread to stop.
DWORD CPYRHALScannerBase::ScannerThread()
{
    // Without a thread body of its own the object only waits to be stopped.
    SetEvent(m_hStartedEvent);
    WaitForSingleObject(m_hStopEvent, INFINITE);
    return 0;
}

// On false m_hThread stays set, which keeps StartScannerThread from creating a second thread
// beside the one still running.
bool CPYRHALScannerBase::EndScannerThread()
{
    if (m_hThread == nullptr) return true;
    if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
    if (WaitForThreadEnd()) return true;
    LOG_ERROR_MSG(u"The scanner thread did not end within %d ms", static_cast<int>(kThreadWaitMs));
    return false;
}

void CPYRHALScannerBase::JoinScannerThread()
{
    if (EndScannerThread()) return;
    // The thread still uses this object and the driver, so the object
    // cannot go before it: its owners keep such an object instead of
    // destroying it.
    LOG_ERROR_MSG(u"The scanner object is destroyed while its thread runs: waiting for the thread");
    WaitForSingleObject(m_hThread, INFINITE);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_bThreadOverdue = false;
}

bool CPYRHALScannerBase::WaitForThreadEnd()
{
    // The first wait may take 60000 ms. If it runs out, m_bThreadOverdue makes later calls wait 0
    // ms, so they only check whether the thread has ended since.
    if (WaitForSingleObject(m_hThread, m_bThreadOverdue ? 0 : kThreadWaitMs) != WAIT_OBJECT_0) {
        m_bThreadOverdue = true;
        return false;
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
    m_bThreadOverdue = false;
    return true;
}

// May be called only when no thread can still wait on these events. The null handles make the next
// start create new ones.
void CPYRHALScannerBase::CloseThreadEvents()
{
    if (m_hStopEvent != nullptr) {
        ResetEvent(m_hStopEvent);
        CloseHandle(m_hStopEvent);
    }
    m_hStopEvent = nullptr;
    if (m_hStartedEvent != nullptr) CloseHandle(m_hStartedEvent);
    m_hStartedEvent = nullptr;
}

void CPYRHALScannerBase::StartScannerThread()
{
    // A set handle means a thread that is running or overdue, so a repeated start changes nothing.
    if (m_hThread != nullptr) return;
    if (m_hStopEvent == nullptr) m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_hStartedEvent == nullptr) m_hStartedEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // If only one event could be created, it is kept for the next start or for the destructor to
    // close.
    if (m_hStopEvent == nullptr || m_hStartedEvent == nullptr) return;

    if (!OpenScanner()) {
        // Nothing to poll: no thread, and the driver stays for the next
        // arrival or resume to open the scanner again.
        LOG_ERROR_MSG(u"The scanner thread was not started: the scanner did not open");
        CloseThreadEvents();
        return;
    }
    // Events kept from an earlier start may still be signalled. An old stop signal would end the
    // new thread at once, and an old started signal would report it too early.
    ResetEvent(m_hStopEvent);
    ResetEvent(m_hStartedEvent);
    // Set before the thread exists, because the thread may clear it straight away through
    // GiveUpThreadStart.
    m_bThreadReady = true;
    m_hThread = CreateThread(nullptr, 0, ScannerThreadEntry, static_cast<IPYRHALScannerBase*>(this), 0, nullptr);
    if (m_hThread != nullptr) {
        const DWORD started = WaitForSingleObject(m_hStartedEvent, kThreadWaitMs);
        // The event shows only that the thread got as far as reporting; the flag shows whether it
        // means to stay. Both are needed for a successful start.
        if (started == WAIT_OBJECT_0 && m_bThreadReady) return;
        if (started != WAIT_OBJECT_0) {
            // There is no forced end of a thread: one that never reported is
            // told to stop, and while it runs it keeps this object, the
            // scanner and the driver.
            LOG_ERROR_MSG(u"The scanner thread did not start within %d ms", static_cast<int>(kThreadWaitMs));
            SetEvent(m_hStopEvent);
            if (!WaitForThreadEnd()) return;
        } else if (!WaitForThreadEnd()) {
            // A thread that gave up is expected to return by itself, so it was sent no stop
            // signal.
            LOG_ERROR_MSG(u"The scanner thread did not end within %d ms", static_cast<int>(kThreadWaitMs));
            return;
        }
    }
    // Reached only with no thread left: it was never created or has ended. Unlike after a failed
    // open, the driver is unloaded too, and CallLLD then refuses further calls.
    if (m_hThread != nullptr) CloseHandle(m_hThread);
    m_hThread = nullptr;
    CloseThreadEvents();
    CloseScanner();
    FreeDriver();
}

void CPYRHALScannerBase::StopScannerThread()
{
    // Still running after the wait: the thread keeps what it uses, and a
    // later stop does not wait for it again.
    if (!EndScannerThread()) return;
    CloseThreadEvents();
    // The library stays loaded, so a later StartScannerThread can open the scanner again.
    CloseScanner();
}

DWORD CPYRHALScannerBase::ReadDisableButtons(const std::u16string& strModel)
{
    const std::u16string path = u"Software\\Lumexa\\" + strModel;
    HKEY key = nullptr;
    // The flag selects the 32-bit registry view whatever the bitness of the process. A missing key
    // counts as 0.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
        return 0;
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    // Type and size are both checked because other data can fit: the string "1" with its
    // terminator is also 4 bytes. Such a value may already have been copied, hence the reset to 0.
    if (RegQueryValueExW(key, u"DisableButtons", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value)
        value = 0;
    RegCloseKey(key);
    return value;
}
