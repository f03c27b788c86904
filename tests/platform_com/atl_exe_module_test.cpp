/*
 * Runs a local server's module and its client in one process. ServerThread acts as the server's
 * main thread and calls Run, while the test thread creates and releases objects. Two events tie
 * them together: served says that clients may come, and m_done says that Run has returned. The
 * module has to be declared before the ServerThread, which keeps a reference to it and joins its
 * thread when destroyed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/com/atl/atl.h"
#include "platform/com/atl/com_service_module.h"
#include "platform/sync/sync.h"
#include "tests/platform_com/counted_object.h"

inline constexpr CLSID CLSID_ExeModuleServed = {
    0x5A5A0201, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}};

namespace {

class CExeModuleServed : public CComObjectRootEx<CComSingleThreadModel>,
                         public CComCoClass<CExeModuleServed, &CLSID_ExeModuleServed>,
                         public ITestThing {
public:
    BEGIN_COM_MAP(CExeModuleServed)
        COM_INTERFACE_ENTRY(ITestThing)
    END_COM_MAP()
    LONG STDMETHODCALLTYPE Value() override { return 11; }
};

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_ExeModuleServed, CExeModuleServed)

namespace {

// A local server's module: it says when its classes are served, and may
// have no class at all.
class CTestExeModule : public CAtlExeModuleT<CTestExeModule> {
public:
    // A pause of 10 milliseconds at shutdown keeps the tests short.
    CTestExeModule() { m_dwPause = 10; }
    // The base does its work first, so a test woken by the event can create objects at once. The
    // event is set after a failure too, which spares the test its full wait; the result goes on to
    // the caller unchanged.
    HRESULT PreMessageLoop(int showCmd)
    {
        const HRESULT hr = CAtlExeModuleT<CTestExeModule>::PreMessageLoop(showCmd);
        SetEvent(served);
        return hr;
    }
    HRESULT RegisterClassObjects(DWORD context, DWORD flags)
    {
        // S_FALSE is a success that says nothing was registered, which ends Run without its
        // message loop.
        if (!withClasses) return S_FALSE;
        return CAtlExeModuleT<CTestExeModule>::RegisterClassObjects(context, flags);
    }

    bool withClasses = true;
    // Manual reset, so the event stays set if the server is ready before the test begins to wait.
    HANDLE served = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

// Runs the module's Run on a thread of its own (the server's main thread).
class ServerThread {
public:
    explicit ServerThread(CTestExeModule& module) : m_module(module)
    {
        // Started in the body and not in an initialiser, when m_done and m_result already exist
        // for the thread to use.
        m_thread = std::thread([this] {
            CoInitialize(nullptr);
            // The module was built on the test's thread, so the id of the thread that runs the
            // loop has to be put in before Run.
            m_module.m_dwMainThreadID = GetCurrentThreadId();
            m_result = m_module.Run();
            CoUninitialize();
            // Signalled last, after the result is stored, so whoever sees the event can read the
            // result.
            SetEvent(m_done);
        });
    }
    // The join has no time limit, so a test has to bring about the end of Run before it leaves the
    // scope.
    ~ServerThread() { m_thread.join(); }
    // Waits, bounded, for Run's end.
    bool Ended(DWORD ms = 10000) { return WaitForSingleObject(m_done, ms) == WAIT_OBJECT_0; }
    // Has a meaning once Ended has returned true; until Run returns it is E_UNEXPECTED.
    HRESULT Result() const { return m_result; }

private:
    CTestExeModule& m_module;
    HANDLE m_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HRESULT m_result = E_UNEXPECTED;
    std::thread m_thread;
};

TEST(AtlExeModule, LocalServerEndsAtTheLastRelease)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        // The inner block makes the client's pointers and the server go before CoUninitialize ends
        // this thread's apartment.
        CTestExeModule module;
        ServerThread server(module);
        ASSERT_EQ(WaitForSingleObject(module.served, 10000), WAIT_OBJECT_0);

        CComPtr<ITestThing> first;
        CComPtr<ITestThing> second;
        ASSERT_EQ(CoCreateInstance(CLSID_ExeModuleServed, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestThing,
                                   reinterpret_cast<void**>(&first)),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_ExeModuleServed, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestThing,
                                   reinterpret_cast<void**>(&second)),
                  S_OK);
        EXPECT_EQ(first->Value(), 11);
        first = nullptr;
        // One object left: the server still serves.
        EXPECT_EQ(WaitForSingleObject(module.m_hMonitor, 0), static_cast<DWORD>(WAIT_TIMEOUT));
        second = nullptr;
        ASSERT_TRUE(server.Ended());
        EXPECT_EQ(server.Result(), S_OK);
        // Run's end also gives up the monitor handle.
        EXPECT_EQ(module.m_hMonitor, nullptr);

        // The class is no longer served.
        CComPtr<ITestThing> late;
        EXPECT_FALSE(SUCCEEDED(CoCreateInstance(CLSID_ExeModuleServed, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestThing,
                                                reinterpret_cast<void**>(&late))));
    }
    CoUninitialize();
}

TEST(AtlExeModule, ServerWithoutClassesDoesNotRunItsLoop)
{
    CTestExeModule module;
    // Set before the server thread starts, as that thread reads it without a lock.
    module.withClasses = false;
    ServerThread server(module);
    ASSERT_TRUE(server.Ended());
    EXPECT_EQ(server.Result(), S_OK);
    EXPECT_FALSE(module.m_bDelayShutdown);
}

TEST(AtlExeModule, LocalServerThatNoClientReachesEndsAfterItsTimeOut)
{
    CTestExeModule module;
    // Milliseconds. Ended waits up to 10 seconds, so a slow machine does not fail the test.
    module.m_dwTimeOut = 200;
    ServerThread server(module);
    ASSERT_EQ(WaitForSingleObject(module.served, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(server.Ended()) << "a server that no client reached still runs";
    EXPECT_EQ(server.Result(), S_OK);
}

TEST(AtlExeModule, LocalServerWithAnObjectPastItsTimeOutEndsAtTheLastRelease)
{
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    {
        CTestExeModule module;
        module.m_dwTimeOut = 400;
        ServerThread server(module);
        ASSERT_EQ(WaitForSingleObject(module.served, 10000), WAIT_OBJECT_0);
        CComPtr<ITestThing> thing;
        ASSERT_EQ(CoCreateInstance(CLSID_ExeModuleServed, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestThing,
                                   reinterpret_cast<void**>(&thing)),
                  S_OK);
        // Waits 1500 ms against a time-out of 400 ms, so the time-out has long passed while the
        // object is alive. The end that follows can then be put down to the release.
        EXPECT_FALSE(server.Ended(1500)) << "the server ended under a live object";
        EXPECT_EQ(thing->Value(), 11);
        thing = nullptr;
        ASSERT_TRUE(server.Ended());
        EXPECT_EQ(server.Result(), S_OK);
    }
    CoUninitialize();
}

}  // namespace
