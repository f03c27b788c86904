/*
 * Registry keys are shared state between processes, and these tests check that with real helper
 * processes working on the same HKEY_LOCAL_MACHINE keys as the test itself. StartHelper launches
 * j82-registry-helper with a command; Finish waits for it, closes its handles and returns its exit
 * code. Both tests read the results only after their helpers have ended, so no late write can
 * change what is counted.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/registry/registry.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/platform_registry/registry_fixture.h"

namespace {

using j82test::Key;

PROCESS_INFORMATION StartHelper(const std::u16string& arguments)
{
    // CreateProcessW takes a writable command line, so the line is built in a local non-const
    // string.
    std::u16string line = u"j82-registry-helper " + arguments;
    STARTUPINFOW startup{};
    PROCESS_INFORMATION info{};
    EXPECT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info));
    return info;
}

DWORD Finish(PROCESS_INFORMATION& info)
{
    // A helper still running after a minute fails here, and its exit code then reads as
    // STILL_ACTIVE (259), so a caller expecting 0 fails too.
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    return code;
}

TEST(RegistryAcrossProcesses, WritersInSeveralProcessesAllLand)
{
    constexpr int kEach = 60;
    PROCESS_INFORMATION first = StartHelper(u"write SOFTWARE\\Shared one " + platform::Widen(std::to_string(kEach)));
    PROCESS_INFORMATION second = StartHelper(u"write SOFTWARE\\Shared two " + platform::Widen(std::to_string(kEach)));
    ASSERT_NE(first.hProcess, nullptr);
    ASSERT_NE(second.hProcess, nullptr);
    {
        Key key;
        ASSERT_EQ(j82test::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", key), ERROR_SUCCESS);
        // The helpers may still be running during this loop, so three writers can contend for one
        // key.
        for (int i = 0; i < kEach; ++i) {
            const std::u16string name = u"three" + platform::Widen(std::to_string(i));
            ASSERT_EQ(j82test::SetDword(key.Get(), name.c_str(), static_cast<DWORD>(i)), ERROR_SUCCESS);
        }
    }
    EXPECT_EQ(Finish(first), 0u);
    EXPECT_EQ(Finish(second), 0u);

    Key key;
    ASSERT_EQ(j82test::Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Shared", key), ERROR_SUCCESS);
    DWORD subKeys = 0;
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // Each helper accounts for 60 subkeys and 60 values, and the loop above for 60 values more:
    // 120 subkeys and 180 values. A lost update would leave fewer.
    EXPECT_EQ(subKeys, 2u * kEach);
    EXPECT_EQ(values, 3u * kEach);
    for (const char* prefix : {"one", "two", "three"}) {
        const std::u16string name = platform::Widen(prefix) + u"17";
        DWORD data = 0;
        DWORD size = sizeof data;
        ASSERT_EQ(RegQueryValueExW(key.Get(), name.c_str(), nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size),
                  ERROR_SUCCESS)
            << prefix;
        EXPECT_EQ(data, 17u);
    }
}

TEST(RegistryAcrossProcesses, AnotherProcessSeesAValueAndAnswersIt)
{
    PROCESS_INFORMATION helper = StartHelper(u"answer SOFTWARE\\PingPong ping 30000");
    ASSERT_NE(helper.hProcess, nullptr);
    Sleep(50);
    {
        Key key;
        ASSERT_EQ(j82test::Create(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PingPong", key), ERROR_SUCCESS);
        ASSERT_EQ(j82test::SetDword(key.Get(), u"Ping", 41), ERROR_SUCCESS);
    }
    EXPECT_EQ(Finish(helper), 0u);
    Key key;
    ASSERT_EQ(j82test::Open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\PingPong", key), ERROR_SUCCESS);
    DWORD data = 0;
    DWORD size = sizeof data;
    ASSERT_EQ(RegQueryValueExW(key.Get(), u"PING_seen", nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &size),
              ERROR_SUCCESS);
    // One more than the 41 stored as Ping, so the helper must have read this process's value
    // first.
    EXPECT_EQ(data, 42u);
}

}  // namespace
