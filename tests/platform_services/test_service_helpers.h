#pragma once

// What the service, process and console tests share: starting
// j82-test-service and reading what it logged.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/base/system_root.h"
#include "platform/files/files.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/program_folder.h"

namespace j82test {

// The test program with the arguments; empty info when it did not start.
inline PROCESS_INFORMATION StartTestProgram(const std::u16string& arguments)
{
    std::u16string line = u"j82-test-service " + arguments;
    STARTUPINFOW startup{};
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
        return PROCESS_INFORMATION{};
    }
    CloseHandle(info.hThread);
    return info;
}

// Waits (bounded) for the process and closes its handle; its exit code.
inline DWORD WaitForExit(HANDLE process)
{
    EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process, &code));
    CloseHandle(process);
    return code;
}

inline std::vector<std::string> TestProgramLog()
{
    std::istringstream in(ReadTextFile(platform::SystemRoot() + "/j82-test-service.log"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits, bounded, for a named event another process sets.
inline bool WaitForNamedEvent(const std::u16string& name)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    const bool set = event != nullptr && WaitForSingleObject(event, 20000) == WAIT_OBJECT_0;
    CloseHandle(event);
    return set;
}

}  // namespace j82test
