#pragma once

// The process-wide list of open driver objects with their busy marks.
//
// A device handle is an id the list hands out, never the object's address:
// a stale handle is never taken for a newer object. A call takes an object
// (busy mark set) for its length; a forced call may take a busy object too,
// so every taker counts as a holder and a closed object is destroyed only
// when its last holder lets go.
#include <memory>
#include <vector>

#include "driver/scanner_lld.h"
#include "platform/base/mutex.h"
#include "platform/windows.h"

class CDeviceList {
public:
    CDeviceList();
    ~CDeviceList();

    // LockScannerClass: takes the object named by the handle.
    DWORD Lock(void* pvDevHandle, CScannerLLD*& pLLD, bool force);
    // UnlockScannerClass: lets go of an object taken by Lock.
    DWORD Unlock(CScannerLLD* pLLD);
    // Appends a freshly opened object; returns its handle.
    void* Add(std::unique_ptr<CScannerLLD> object);
    // CloseLLDInstance: closes and removes an object this call holds; it is
    // destroyed once no other holder remains. True when the list is empty now.
    DWORD Close(CScannerLLD*& pLLD, bool& listNowEmpty);
    // Library unload: every listed object is closed, and destroyed unless a
    // call still holds it.
    void CloseAll();

    CDeviceList(const CDeviceList&) = delete;
    CDeviceList& operator=(const CDeviceList&) = delete;

private:
    struct Entry {
        ULONG64 id;
        std::unique_ptr<CScannerLLD> object;
        bool busy;
        int holders;
        bool closed;
    };

    Entry* FindByObject(CScannerLLD* object) J82_REQUIRES(m_lock);

    // The list lock: guards the entries and the next id. Held only around
    // the list's own reads and writes (a take, a let-go, an add, a close's
    // marks), never across an object's call, except at the library's unload
    // (CloseAll closes every object under it, so across their commands and
    // waits: a critical section's semantics, the owner may enter again).
    // Objects are destroyed after it is let go.
    platform::RecursiveMutex m_lock;
    std::vector<Entry> m_entries J82_GUARDED_BY(m_lock);  // listed and closed-but-held, in opening order
    ULONG64 m_nextId J82_GUARDED_BY(m_lock) = 1;
};

CDeviceList& DeviceList();
