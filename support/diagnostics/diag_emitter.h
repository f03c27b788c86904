#pragma once

// The emitter library the server names, loaded with LoadLibraryW, and its
// export "Emit". Entries go out under a shared lock; loading, swapping and
// unloading take it exclusively, so a library is never unloaded while a call
// is inside it.
#include <string>

#include "platform/base/mutex.h"
#include "support/diagnostics/lum_diag_config.h"

class CDiagEmitter {
public:
    CDiagEmitter() = default;
    ~CDiagEmitter();

    // Sends one entry when an emitter is loaded; false when it is dropped.
    bool Emit(const WCHAR* company, LONG level, DWORD processId, DWORD threadId, const WCHAR* timestamp,
              const WCHAR* category, const WCHAR* message);
    // Loads the library at path (as given) and takes its "Emit"; a library
    // that does not load or lacks the export leaves no emitter. Only while
    // none is loaded.
    bool Load(const std::u16string& path);
    // Waits for running entries, then unloads the library.
    void Unload();

    CDiagEmitter(const CDiagEmitter&) = delete;
    CDiagEmitter& operator=(const CDiagEmitter&) = delete;

private:
    // Guards the loaded library and its export: Emit holds it shared for the
    // call into the library, Load and Unload exclusively to swap them; no
    // other lock is taken while it is held.
    platform::SharedMutex m_lock;
    HMODULE m_module J82_GUARDED_BY(m_lock) = nullptr;
    LumDiagEmitFunction m_emit J82_GUARDED_BY(m_lock) = nullptr;
};
