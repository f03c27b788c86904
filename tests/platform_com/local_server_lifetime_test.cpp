// Lifetimes across processes: a killed client's objects are released in
// the server; a killed server's proxies fail with an RPC error within a
// bound; a server ends at its last release; a burst of calls is served
// promptly by a loop that waits in MsgWaitForMultipleObjects; an object
// asked of a server on its way out is refused, and the next creation starts
// another server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/files/processes.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/platform_com/local_server_fixture.h"

namespace {

using j82test::AskSampleNumber;

class LocalServerLifetime : public j82test::SampleServerTest {
protected:
    HANDLE OpenServer(IPYRHAL* hal)
    {
        const auto pid = static_cast<DWORD>(AskSampleNumber(hal, kSampleServerProcess));
        return OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    }
};

TEST_F(LocalServerLifetime, AKilledClientsObjectsAreReleasedInTheServer)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    std::u16string line = j82test::SampleServerCommand("client") + u" -Embedding";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION client{};
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &client));
    EXPECT_TRUE(j82test::PumpUntil([&] { return AskSampleNumber(hal, kSampleLiveObjects) == 2; }, 10000));
    ASSERT_TRUE(TerminateProcess(client.hProcess, 9));
    EXPECT_TRUE(j82test::PumpUntil([&] { return AskSampleNumber(hal, kSampleLiveObjects) == 1; }, 10000));
    CloseHandle(client.hProcess);
    CloseHandle(client.hThread);
}

TEST_F(LocalServerLifetime, CallsIntoAKilledServerFailWithinTheBoundAndTheNextActivationStartsAnother)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(hal->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p)), S_OK);
    HANDLE server = OpenServer(hal);
    ASSERT_NE(server, nullptr);
    const LONG killed = static_cast<LONG>(GetProcessId(server));
    ASSERT_TRUE(TerminateProcess(server, 9));
    ASSERT_EQ(WaitForSingleObject(server, 10000), WAIT_OBJECT_0);
    CloseHandle(server);

    const auto started = std::chrono::steady_clock::now();
    LONG status = 0;
    const HRESULT hr = hal->LockScanner(1, &status, 0);
    EXPECT_TRUE(hr == RPC_E_DISCONNECTED || hr == RPC_S_SERVER_UNAVAILABLE) << std::hex << hr;
    CComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID_IPYRHALEvents, &point.p), RPC_E_DISCONNECTED);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));

    CComPtr<IPYRHAL> again = CreateHal();
    ASSERT_TRUE(again);
    EXPECT_NE(AskSampleNumber(again, kSampleServerProcess), killed);
}

TEST_F(LocalServerLifetime, TheServerEndsAtItsLastReleaseAndWithdrawsItsEndpoint)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    CComPtr<IPYRHAL> other = CreateHal();
    HANDLE server = OpenServer(hal);
    ASSERT_NE(server, nullptr);
    hal.Release();
    EXPECT_EQ(WaitForSingleObject(server, 300), WAIT_TIMEOUT);  // one object left
    other.Release();
    EXPECT_EQ(WaitForSingleObject(server, 10000), WAIT_OBJECT_0);
    DWORD code = 1;
    EXPECT_TRUE(GetExitCodeProcess(server, &code));
    EXPECT_EQ(code, 0u);
    CloseHandle(server);
    EXPECT_FALSE(std::filesystem::exists(j82test::EndpointFileOf(CLSID_SampleLocalHal)));
}

TEST_F(LocalServerLifetime, AnObjectAskedOfAServerOnItsWayOutIsRefusedAndTheNextCreationStartsAnother)
{
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_SampleLocalHal, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory.p)),
              S_OK);
    CComPtr<IPYRHAL> hal;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPYRHAL, reinterpret_cast<void**>(&hal.p)), S_OK);
    const LONG first = AskSampleNumber(hal, kSampleServerProcess);
    // The server's last object goes; the request that follows it on the
    // same connection reaches a server that is ending. An object made there
    // would go with it.
    hal.Release();
    CComPtr<IPYRHAL> late;
    const HRESULT hr = factory->CreateInstance(nullptr, IID_IPYRHAL, reinterpret_cast<void**>(&late.p));
    EXPECT_TRUE(hr == CO_E_SERVER_STOPPING || hr == RPC_E_DISCONNECTED) << std::hex << hr;
    EXPECT_FALSE(late);
    factory.Release();

    CComPtr<IPYRHAL> again = CreateHal();
    ASSERT_TRUE(again);
    EXPECT_NE(AskSampleNumber(again, kSampleServerProcess), first);
}

TEST_F(LocalServerLifetime, ABurstOfCallsFromSeveralThreadsIsServedPromptly)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    constexpr int kThreads = 4;
    constexpr int kCalls = 100;
    std::atomic<int> wrong{0};
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            ComApartment mta(COINIT_MULTITHREADED);
            for (int i = 0; i < kCalls; ++i) {
                LONG status = 0;
                const LONG pid = t * 1000 + i;
                if (hal->LockScanner(pid, &status, 12) != 12 || status != pid + 1) ++wrong;
            }
        });
    }
    // The test's own thread calls meanwhile as well.
    for (int i = 0; i < kCalls; ++i) {
        LONG status = 0;
        if (hal->UnlockScanner(&status) != 12 || status != 77) ++wrong;
    }
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

}  // namespace
