#pragma once

// A driver object whose operations the test scripts: it answers a chosen
// result, can hold a call inside until the test lets it go, and reports its
// destruction.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "driver/api/lld_result_codes.h"
#include "driver/device_list.h"
#include "driver/scanner_lld.h"

namespace j82test {

class FakeDriver : public CScannerLLD {
public:
    explicit FakeDriver(std::atomic<bool>* destroyed = nullptr) : CScannerLLD(u"\\\\?\\fake"), m_destroyed(destroyed) {}
    ~FakeDriver() override
    {
        if (m_destroyed != nullptr) m_destroyed->store(true);
    }

    DWORD DoControlCode(DWORD code, const WCHAR*, BSTR*, const void*, size_t, void*, size_t*) override
    {
        lastCode = code;
        ++calls;
        WaitIfHeld();
        return result;
    }

    DWORD Read(BYTE*, size_t*, BSTR* meta, DWORD* boundary) override
    {
        ++calls;
        if (!readMeta.empty()) *meta = SysAllocString(readMeta.c_str());
        *boundary = 1;
        WaitIfHeld();
        return result;
    }

    DWORD CloseScanner() override
    {
        ++closes;
        return LLD_ERR_OK;
    }

    // Holds the next calls inside until Release().
    void Hold()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_held = true;
    }
    // Notifies under the lock: the released call may destroy the object.
    void Release()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_held = false;
        m_cv.notify_all();
    }
    void WaitUntilInside(int n = 1)
    {
        std::unique_lock<std::mutex> g(m_lock);
        m_cv.wait(g, [&] { return m_inside >= n; });
    }

    std::atomic<DWORD> result{LLD_ERR_OK};
    std::atomic<DWORD> lastCode{0};
    std::atomic<int> calls{0};
    std::atomic<int> closes{0};
    std::u16string readMeta;

private:
    void WaitIfHeld()
    {
        std::unique_lock<std::mutex> g(m_lock);
        ++m_inside;
        m_cv.notify_all();
        m_cv.wait(g, [&] { return !m_held; });
        --m_inside;
    }

    std::atomic<bool>* m_destroyed;
    std::mutex m_lock;
    std::condition_variable m_cv;
    bool m_held = false;
    int m_inside = 0;
};

// Adds a fake to the process's device list; returns its handle.
inline void* AddFake(FakeDriver*& fake, std::atomic<bool>* destroyed = nullptr)
{
    auto object = std::make_unique<FakeDriver>(destroyed);
    fake = object.get();
    return DeviceList().Add(std::move(object));
}

// Closes a handle through the export and frees what it handed back.
int CloseHandleThroughControl(void* handle);

}  // namespace j82test
