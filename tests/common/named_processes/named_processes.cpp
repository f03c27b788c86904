/*
 * Runs a helper process for the lifetime of one object: the constructor starts it, Finish waits
 * for its exit code, and the destructor ends it if it is still running and closes both handles.
 */
#include "tests/common/named_processes/named_processes.h"

#include "platform/windows.h"

namespace j82test {

NamedHelper::NamedHelper(const std::string& steps)
{
    // CreateProcessW may write to its command line, so it gets a mutable string. With no
    // application name given, the first word names the program.
    std::u16string line = u"j82-named-helper " + platform::Widen(steps);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info)) {
        // A null hProcess marks the failed start for the other methods.
        m_info = PROCESS_INFORMATION{};
    }
}

NamedHelper::~NamedHelper()
{
    if (m_info.hProcess == nullptr) return;
    DWORD code = 0;
    if (GetExitCodeProcess(m_info.hProcess, &code) && code == STILL_ACTIVE) TerminateProcess(m_info.hProcess, 1);
    WaitForSingleObject(m_info.hProcess, 60000);
    CloseHandle(m_info.hThread);
    CloseHandle(m_info.hProcess);
}

DWORD NamedHelper::Finish()
{
    if (m_info.hProcess == nullptr) return STILL_ACTIVE;
    // A scale of 2 gives a wait of 30000 ms.
    const double scale = platform::TimeScale();
    // 60 real seconds whatever the test's clock.
    const DWORD ms = static_cast<DWORD>(60000 / scale);
    if (WaitForSingleObject(m_info.hProcess, ms) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(m_info.hProcess, &code);
    return code;
}

}  // namespace j82test
