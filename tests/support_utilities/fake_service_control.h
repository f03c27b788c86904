/*
 * Gives a test a service to act on, in two halves: a registry key that describes it and a process
 * that reports itself running under its name. Install the key before constructing a FakeService,
 * because the constructor waits for the state that ServiceState gets by opening the service by
 * name. The destructor kills the process, whatever its mode.
 */
#pragma once

// Installs a service key and runs the fake service's process for it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/program_folder.h"

namespace j82test {

// A failed ASSERT returns from this function alone; the calling test runs on unless it checks for
// the failure.
inline void InstallServiceKey(const std::u16string& name, DWORD startType)
{
    const std::u16string path = u"SYSTEM\\CurrentControlSet\\Services\\" + name;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD type = SERVICE_WIN32_OWN_PROCESS;
    const DWORD errorControl = SERVICE_ERROR_NORMAL;
    RegSetValueExW(key, u"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), 4);
    RegSetValueExW(key, u"Start", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&startType), 4);
    RegSetValueExW(key, u"ErrorControl", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&errorControl), 4);
    const std::u16string image = u"\"C:\\Program Files\\Lumexa\\J82\\" + name + u".exe\"";
    // Registry sizes are in bytes and include the terminator, hence one more character, times two.
    RegSetValueExW(key, u"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                   static_cast<DWORD>((image.size() + 1) * 2));
    // The explicit length keeps the embedded nulls: five letters, one null to end the string and
    // one to end the list, 14 bytes in all.
    const std::u16string depends(u"RPCSS\0\0", 7);
    RegSetValueExW(key, u"DependOnService", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(depends.data()),
                   static_cast<DWORD>(depends.size() * 2));
    RegSetValueExW(key, u"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * 2));
    RegCloseKey(key);
}

// Returns 0 when the query fails. Real states start at 1, so 0 can't be mistaken for one.
inline DWORD ServiceState(const std::u16string& name)
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = OpenServiceW(manager, name.c_str(), SERVICE_QUERY_STATUS);
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    const BOOL ok = QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                                         sizeof status, &needed);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return ok ? status.dwCurrentState : 0;
}

// The fake service's process, running and reported running.
class FakeService {
public:
    // The mode is pasted into the command line, so it may carry an argument: "late 500" reaches
    // the process as two.
    FakeService(const std::u16string& name, const std::u16string& mode)
    {
        // CreateProcessW may write to the command line, so it needs a modifiable string.
        std::u16string line = u"j82-fake-service " + name + u" " + mode;
        STARTUPINFOW startup{};
        EXPECT_TRUE(
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &m_info));
        // Up to 2000 rounds of 5 ms, about 10 seconds, for the process to report itself.
        for (int i = 0; i < 2000 && ServiceState(name) != SERVICE_RUNNING; ++i) {
            // A process that has already ended won't report any more, so the wait stops early.
            if (WaitForSingleObject(m_info.hProcess, 0) == WAIT_OBJECT_0) break;
            usleep(5000);  // real time: the platform clock may be scaled
        }
        EXPECT_EQ(ServiceState(name), static_cast<DWORD>(SERVICE_RUNNING));
    }
    ~FakeService()
    {
        TerminateProcess(m_info.hProcess, 0);
        // Termination is asynchronous; waiting makes sure the process is gone before the next test
        // starts.
        WaitForSingleObject(m_info.hProcess, INFINITE);
        CloseHandle(m_info.hThread);
        CloseHandle(m_info.hProcess);
    }
    // A copy would close the same handles a second time.
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    HANDLE Process() const { return m_info.hProcess; }
    DWORD ExitCode() const
    {
        // While the process still runs, this yields STILL_ACTIVE (259), so wait on Process()
        // first.
        DWORD code = 0;
        GetExitCodeProcess(m_info.hProcess, &code);
        return code;
    }

private:
    PROCESS_INFORMATION m_info{};
};

}  // namespace j82test
