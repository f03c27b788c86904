#pragma once

// Internal: the module's sink state. What a start's thread uses is one
// DiagSinkRun, shared by the module and the thread, so a thread that a stop
// gave up on never touches what the module let go.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/windows.h"

class _LumDiagSink;

struct DiagSinkRun {
    HANDLE stopEvent = nullptr;
    HANDLE startedEvent = nullptr;
    std::u16string company;
    std::u16string application;
    std::atomic<bool> stopRequested{false};
    // The module itself is being unloaded: the stopper holds the loader's
    // lock, so the thread must not load or unload libraries.
    std::atomic<bool> moduleEnding{false};

    DiagSinkRun() = default;
    ~DiagSinkRun();
    DiagSinkRun(const DiagSinkRun&) = delete;
    DiagSinkRun& operator=(const DiagSinkRun&) = delete;
};

// Guards publishing and clearing the holder and the handling of change
// events. It lives as long as the module.
CRITICAL_SECTION* DiagnosticsLock();

// Keeps a sink that a server connection has seen until the module ends.
void RetireSink(_LumDiagSink* sink);

// Thread bookkeeping of DiagSinkThreadsRunning.
void DiagSinkThreadStarting();
void DiagSinkThreadEnded();

DWORD DiagSinkThreadProc(LPVOID parameter);

// The stop at module end (static destruction, also inside the loader's
// unloading of the module).
void StopDiagSinkAtModuleEnd();
