#include "driver/device_list.h"

#include "driver/api/lld_result_codes.h"
#include "driver/session/process_session_state.h"

CDeviceList::CDeviceList() = default;

// The list goes at library unload: every listed object is closed first,
// then the state the objects shared goes with it.
CDeviceList::~CDeviceList()
{
    CloseAll();
    ReleaseProcessSessionState();
}

CDeviceList::Entry* CDeviceList::FindByObject(CScannerLLD* object)
{
    for (auto& e : m_entries) {
        if (e.object.get() == object) return &e;
    }
    return nullptr;
}

DWORD CDeviceList::Lock(void* pvDevHandle, CScannerLLD*& pLLD, bool force)
{
    pLLD = nullptr;
    CLLDApiLog* log = LLDApiLog();
    const DWORD traceHandle = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pvDevHandle));
    DWORD result = LLD_ERR_INVALID_HANDLE;
    FUNC_TRACE_OF(log, u"LockScannerClass");
    FUNC_TRACE_INPUT_OF(log, SetReturnDWORD, &result, u"pvDevHandle = 0x%X, pLLD = 0x%X", traceHandle, 0u);
    if (pvDevHandle == nullptr) {
        LOG_ERROR_OF(log, u"LockScannerClass failed because pvDevHandle or  g_lst_Devices is empty= NULL");
        FUNC_TRACE_END();
        return result;
    }
    const ULONG64 id = reinterpret_cast<ULONG_PTR>(pvDevHandle);
    m_lock.lock();
    for (auto& e : m_entries) {
        if (e.closed || e.id != id) continue;
        if (!e.busy || force) {
            e.busy = true;
            ++e.holders;
            pLLD = e.object.get();
            result = LLD_ERR_OK;
        } else {
            result = LLD_ERR_IN_USE;
        }
        break;
    }
    m_lock.unlock();
    if (result == LLD_ERR_IN_USE) LOG_ERROR_OF(log, u"LockScannerClass failed because device is used by other program");
    FUNC_TRACE_END();
    return result;
}

DWORD CDeviceList::Unlock(CScannerLLD* pLLD)
{
    CLLDApiLog* log = LLDApiLog();
    DWORD result = LLD_ERR_INVALID_HANDLE;
    FUNC_TRACE_OF(log, u"UnlockScannerClass");
    FUNC_TRACE_INPUT_OF(log, SetReturnDWORD, &result, u"pLLD = 0x%X",
                        static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(pLLD)));
    std::unique_ptr<CScannerLLD> retired;
    m_lock.lock();
    if (Entry* e = pLLD != nullptr ? FindByObject(pLLD) : nullptr) {
        if (--e->holders <= 0) {
            e->holders = 0;
            e->busy = false;
        }
        if (e->closed && e->holders == 0) {
            retired = std::move(e->object);
            std::erase_if(m_entries, [](const Entry& x) { return x.object == nullptr; });
        }
        result = LLD_ERR_OK;
    }
    m_lock.unlock();
    retired.reset();
    if (result != LLD_ERR_OK) LOG_ERROR_OF(log, u"UnlockScannerClass failed because pLLD is not in the g_lst_Devices");
    FUNC_TRACE_END();
    return result;
}

void* CDeviceList::Add(std::unique_ptr<CScannerLLD> object)
{
    m_lock.lock();
    const ULONG64 id = m_nextId++;
    m_entries.push_back(Entry{id, std::move(object), false, 0, false});
    m_lock.unlock();
    return reinterpret_cast<void*>(static_cast<ULONG_PTR>(id));
}

DWORD CDeviceList::Close(CScannerLLD*& pLLD, bool& listNowEmpty)
{
    listNowEmpty = false;
    m_lock.lock();
    Entry* e = pLLD != nullptr ? FindByObject(pLLD) : nullptr;
    if (e == nullptr || e->closed) {
        m_lock.unlock();
        return LLD_ERR_INVALID_HANDLE;
    }
    // No new call can take it from now on.
    e->closed = true;
    m_lock.unlock();

    pLLD->CloseScanner();

    std::unique_ptr<CScannerLLD> retired;
    m_lock.lock();
    e = FindByObject(pLLD);
    if (e != nullptr && --e->holders <= 0) {
        retired = std::move(e->object);
        std::erase_if(m_entries, [](const Entry& x) { return x.object == nullptr; });
    }
    listNowEmpty = true;
    for (const auto& x : m_entries) {
        if (!x.closed) listNowEmpty = false;
    }
    m_lock.unlock();
    retired.reset();
    pLLD = nullptr;
    return LLD_ERR_OK;
}

// Every object is closed; one that no call holds is destroyed as well, so
// that a library loaded and unloaded again and again (a client that leaves
// its objects open) does not leave them behind each time. One a call still
// holds is left as it is: that call may still be using it.
void CDeviceList::CloseAll()
{
    std::vector<std::unique_ptr<CScannerLLD>> retired;
    m_lock.lock();
    for (auto& e : m_entries) {
        if (!e.closed && e.object) e.object->CloseScanner();
    }
    for (auto& e : m_entries) {
        if (e.holders == 0) retired.push_back(std::move(e.object));
        else e.object.release();
    }
    m_entries.clear();
    m_lock.unlock();
    retired.clear();
}

CDeviceList& DeviceList()
{
    static CDeviceList list;
    return list;
}
