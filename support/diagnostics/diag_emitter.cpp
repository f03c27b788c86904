/*
 * Holds a loadable library and forwards log entries to its export, changing the handle and the
 * function pointer together under one lock. Load and Unload do the loader's work outside that lock
 * and hold it just for the swap.
 */
#include "support/diagnostics/diag_emitter.h"

#include "platform/files/modules.h"

CDiagEmitter::~CDiagEmitter() { Unload(); }

bool CDiagEmitter::Emit(const WCHAR* company, LONG level, DWORD processId, DWORD threadId, const WCHAR* timestamp,
                        const WCHAR* category, const WCHAR* message)
{
    // Held through the call so the function's code stays loaded; being shared, it lets several
    // threads emit at once.
    platform::SharedMutexReaderLock guard(m_lock);
    if (m_emit == nullptr) return false;
    m_emit(company, level, processId, threadId, timestamp, category, message);
    return true;
}

bool CDiagEmitter::Load(const std::u16string& path)
{
    const HMODULE module = LoadLibraryW(path.c_str());
    if (module == nullptr) return false;
    auto emit = reinterpret_cast<LumDiagEmitFunction>(GetProcAddress(module, "Emit"));
    if (emit == nullptr) {
        FreeLibrary(module);
        return false;
    }
    HMODULE previous = nullptr;
    {
        platform::SharedMutexLock guard(m_lock);
        previous = m_module;
        m_module = module;
        m_emit = emit;
    }
    // The exclusive lock above has waited out the calls into the old library, and later ones use
    // the new pointer.
    if (previous != nullptr) FreeLibrary(previous);
    return true;
}

void CDiagEmitter::Unload()
{
    HMODULE module = nullptr;
    {
        // Taking the lock exclusively waits for every entry in flight; later
        // ones find no emitter.
        platform::SharedMutexLock guard(m_lock);
        module = m_module;
        m_module = nullptr;
        m_emit = nullptr;
    }
    if (module != nullptr) FreeLibrary(module);
}
