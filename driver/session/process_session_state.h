#pragma once

// What all driver objects of the process share about their sessions.
//
// One session lock guards the open count, the button thread's state (its
// running flag, thread, events and status) and the LCD string data, and it
// exists for the whole life of the library: every first-time setup and
// every last-close teardown happens under it, so two objects opening or
// closing on different threads never race on them.
//
// The button latch has a lock of its own (the button critical section),
// taken only for short reads and writes of the latch: the button thread
// takes it, and must never wait for the session lock, which its starter and
// stopper hold while they wait for the thread.
#include <array>
#include <memory>
#include <vector>

#include "platform/windows.h"

struct ButtonThreadContext;

struct ProcessSessionState {
    // Under the session lock.
    int openCount = 0;
    bool buttonThreadRunning = false;
    HANDLE hButtonThread = nullptr;
    std::shared_ptr<ButtonThreadContext> buttonThread;
    DWORD buttonThreadStatus = 0;
    // Button threads told to end that had not ended within the thread wait
    // (a thread cannot be forced to end here): their handles are kept so
    // that the next start and the last close wait for them again, and no
    // thread is ever left running unaccounted for.
    std::vector<HANDLE> endingButtonThreads;
    bool lcdStringsLoaded = false;
    std::vector<BYTE> lcdStrings;
    DWORD lcdHeaderValue = 0;

    // Under the button critical section.
    std::array<BYTE, 16> buttonLatch{};
    BYTE buttonEventFunction = 0;
};

ProcessSessionState& ProcessSession();
CRITICAL_SECTION& SessionLock();
CRITICAL_SECTION& ButtonCriticalSection();

// At the library's unload, once every driver object is closed: frees the
// shared state and its two locks, so a process that loads and unloads the
// library again and again (the HAL, one load a client object) loses nothing.
// Kept while a button thread may still run; nothing calls the functions
// above afterwards.
void ReleaseProcessSessionState();
// False once ReleaseProcessSessionState has freed the state.
bool ProcessSessionStateHeld();

class SessionLockGuard {
public:
    explicit SessionLockGuard(CRITICAL_SECTION& section) : m_section(section) { EnterCriticalSection(&m_section); }
    ~SessionLockGuard() { LeaveCriticalSection(&m_section); }
    SessionLockGuard(const SessionLockGuard&) = delete;
    SessionLockGuard& operator=(const SessionLockGuard&) = delete;

private:
    CRITICAL_SECTION& m_section;
};

// Clears every entry of the latch (under the button critical section).
void ClearButtonLatch();
// A copy of the latch (under the button critical section).
std::array<BYTE, 16> ButtonLatchCopy();
