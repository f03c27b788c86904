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
//
// Both are critical sections with Windows' semantics: the owning thread
// may enter again. The session lock is held across the button thread's
// start and stop (the first open's and the last close's, a removal's),
// whose waits for the thread serve the thread's messages and, in J82HQ,
// the apartment's calls inside a lock's wait: a call run there that opens
// or closes an object of this library takes it again on the same thread.
// The open's and close's commands go outside it. The button critical
// section is the last lock taken: held only around the latch, never
// across a command or a wait.
#include <array>
#include <memory>
#include <vector>

#include "platform/base/mutex.h"
#include "platform/windows.h"

struct ButtonThreadContext;

platform::RecursiveMutex& SessionLock();
platform::RecursiveMutex& ButtonCriticalSection();

struct ProcessSessionState {
    // Under the session lock.
    int openCount J82_GUARDED_BY(SessionLock()) = 0;
    bool buttonThreadRunning J82_GUARDED_BY(SessionLock()) = false;
    HANDLE hButtonThread J82_GUARDED_BY(SessionLock()) = nullptr;
    std::shared_ptr<ButtonThreadContext> buttonThread J82_GUARDED_BY(SessionLock());
    DWORD buttonThreadStatus J82_GUARDED_BY(SessionLock()) = 0;
    // Button threads told to end that had not ended within the thread wait
    // (a thread cannot be forced to end here): their handles are kept so
    // that the next start and the last close wait for them again, and no
    // thread is ever left running unaccounted for.
    std::vector<HANDLE> endingButtonThreads J82_GUARDED_BY(SessionLock());
    bool lcdStringsLoaded J82_GUARDED_BY(SessionLock()) = false;
    std::vector<BYTE> lcdStrings J82_GUARDED_BY(SessionLock());
    DWORD lcdHeaderValue J82_GUARDED_BY(SessionLock()) = 0;

    // Under the button critical section.
    std::array<BYTE, 16> buttonLatch J82_GUARDED_BY(ButtonCriticalSection()){};
    BYTE buttonEventFunction J82_GUARDED_BY(ButtonCriticalSection()) = 0;
};

ProcessSessionState& ProcessSession();

// At the library's unload, once every driver object is closed: frees the
// shared state and its two locks, so a process that loads and unloads the
// library again and again (the HAL, one load a client object) loses nothing.
// Kept while a button thread may still run; nothing calls the functions
// above afterwards.
void ReleaseProcessSessionState();
// False once ReleaseProcessSessionState has freed the state.
bool ProcessSessionStateHeld();

// Holds the session lock or the button critical section for its scope.
using SessionLockGuard = platform::RecursiveMutexLock;

// Clears every entry of the latch (under the button critical section).
void ClearButtonLatch() J82_EXCLUDES(ButtonCriticalSection());
// A copy of the latch (under the button critical section).
std::array<BYTE, 16> ButtonLatchCopy() J82_EXCLUDES(ButtonCriticalSection());
