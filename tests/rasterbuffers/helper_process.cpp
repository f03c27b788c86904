/*
 * Runs the helper program with the given arguments and returns its exit code, or STILL_ACTIVE when
 * it could not be started or did not finish in time.
 */
#include "tests/rasterbuffers/helper_process.h"

#include "platform/base/wide_string.h"
#include "platform/files/files.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"

namespace j82test {

DWORD RunHelper(const std::string& arguments)
{
    std::u16string line = u"j82-rasterbuffers-helper " + platform::Widen(arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return STILL_ACTIVE;
    // 60 real seconds whatever the test's clock.
    const auto ms = static_cast<DWORD>(60000 / platform::TimeScale());
    DWORD code = STILL_ACTIVE;
    if (WaitForSingleObject(info.hProcess, ms) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
    else TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

}  // namespace j82test
