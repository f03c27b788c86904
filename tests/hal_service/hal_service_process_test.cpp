// J82HQ in its own process: registered by its "RegServer" switch, started
// by COM as the local server of its class beside a served simulated J82,
// its HAL interface used from this process and from a client that is
// killed.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hal/service/hal_control_names.h"
#include "hal/service/hal_results.h"
#include "hal/service/j82hq/instance_selection.h"
#include "platform/com/atl/atl.h"
#include "platform/com/typelibs/pyrhal.h"
#include "platform/files/files.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "sim/installed_device.h"
#include "support/devices/device_online_event.h"
#include "support/utilities/program_folders.h"
#include "tests/common/program_folder.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/common/root_processes.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/hal_service/hal_fixture.h"
#include "tests/hal_service/hal_program.h"

namespace j82test {
namespace {

// A sink of the event interface that counts the calls it gets.
class CountingSink : public IPYRHALEvents {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch) || IsEqualGUID(iid, DIID_IPYRHALEvents)) {
            *object = static_cast<IPYRHALEvents*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --m_refs; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return Called(); }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return Called(); }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return Called(); }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override
    {
        return Called();
    }
    int calls = 0;

private:
    HRESULT Called()
    {
        ++calls;
        return S_OK;
    }
    ULONG m_refs = 1;
};

constexpr const char* kInstalledName = "J82HQ_0001_0.exe";

class HalServiceProcess : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(m_server.Registered(), S_OK);
        ASSERT_EQ(m_device.Status(), 0u);
        m_online = CreateEventW(nullptr, TRUE, TRUE, support::DeviceOnlineEventName(m_device.InterfacePath())->c_str());
        ASSERT_NE(m_online, nullptr);
        const std::u16string folder = DriverFolderPath();
        InstallModule("J82LD.so", folder, "J82LD.so");
        m_program = folder + platform::Widen(kInstalledName);
        std::filesystem::create_symlink(ProgramFolder() + "/J82HQ", platform::HostPathOf(m_program));

        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, HalDeviceKeyPath(u"0001").c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::u16string& symbolic = m_device.InterfacePath();
        RegSetValueExW(key, u"SymbolicName", 0, REG_SZ, reinterpret_cast<const BYTE*>(symbolic.c_str()),
                       static_cast<DWORD>((symbolic.size() + 1) * 2));
        RegCloseKey(key);
        ASSERT_EQ(Run(u"-RegServer"), 0u);
    }
    void TearDown() override
    {
        WaitUntil([] { return ProcessesOfThisRoot(kInstalledName).empty(); });
        if (m_online != nullptr) CloseHandle(m_online);
        CoUninitialize();
    }

    // Runs the installed program with a switch; its exit code.
    DWORD Run(const std::u16string& arguments)
    {
        std::u16string line = u"\"" + m_program + u"\" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
            return 0xFFFFFFFFu;
        }
        WaitForSingleObject(started.hProcess, 20000);
        DWORD code = 0xFFFFFFFEu;
        GetExitCodeProcess(started.hProcess, &code);
        CloseHandle(started.hProcess);
        CloseHandle(started.hThread);
        return code;
    }
    CComPtr<IPYRHAL> Create()
    {
        CComPtr<IPYRHAL> hal;
        EXPECT_EQ(CoCreateInstance(HalInstanceRow(0).clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IPYRHAL,
                                   reinterpret_cast<void**>(&hal.p)),
                  S_OK);
        return hal;
    }
    static HRESULT Send(IPYRHAL* hal, LONG code, VARIANT in = VARIANT{})
    {
        CComBSTR out;
        VARIANT result{};
        const HRESULT hr = hal->Control(code, nullptr, &out, &in, &result);
        VariantClear(&result);
        return hr;
    }

    RasterBuffersServer m_server;
    sim::InstalledDevice m_device;
    HANDLE m_online = nullptr;
    std::u16string m_program;
};

TEST_F(HalServiceProcess, RegServerWritesTheLocalServerKeys)
{
    HKEY key = nullptr;
    const std::u16string classKey = std::u16string(u"CLSID\\") + HalInstanceRow(0).clsidText;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (classKey + u"\\LocalServer32").c_str(), 0, KEY_READ, &key),
              ERROR_SUCCESS);
    WCHAR text[300] = {};
    DWORD size = sizeof text;
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    // Quoted: a program path with blanks is read whole.
    EXPECT_EQ(std::u16string(text), u"\"" + m_program + u"\"");
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, classKey.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
    size = sizeof text;
    EXPECT_EQ(RegQueryValueExW(key, u"AppID", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(std::u16string(text), HalInstanceRow(0).appIdText);
    // A local server: no LocalService.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, (std::u16string(u"AppID\\") + HalInstanceRow(0).appIdText).c_str(), 0,
                            KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, u"LocalService", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

// The HAL's own success codes and E_ACCESSDENIED come back as they are;
// an advised sink is never called; the last release ends the server.
TEST_F(HalServiceProcess, CallsCrossAndTheLastReleaseEndsTheServer)
{
    static CountingSink sink;  // the server's proxy of it may go after the test
    {
        CComPtr<IPYRHAL> hal = Create();
        ASSERT_NE(hal, nullptr);
        EXPECT_EQ(ProcessesOfThisRoot(kInstalledName).size(), 1u);
        LONG status = -1;
        // Without a named process no lock is granted.
        EXPECT_EQ(hal->LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, 1000), kHalInUse);
        // Only the caller's own process may be named.
        EXPECT_EQ(Send(hal, PYRHAL_CC_SET_PROCESS_ID, Dword(GetCurrentProcessId() + 1)), E_ACCESSDENIED);
        EXPECT_EQ(Send(hal, PYRHAL_CC_OPEN), S_OK);
        CComBSTR raster(u"NoSuchRaster");
        CComBSTR meta(u"NoSuchMeta");
        EXPECT_EQ(hal->Read(raster, meta, 0), kHalNotLocked);

        CComPtr<IConnectionPointContainer> container;
        ASSERT_EQ(hal->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container.p)), S_OK);
        CComPtr<IConnectionPoint> point;
        ASSERT_EQ(container->FindConnectionPoint(DIID_IPYRHALEvents, &point), S_OK);
        DWORD cookie = 0;
        ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
        EXPECT_NE(cookie, 0u);
        EXPECT_EQ(Send(hal, PYRHAL_CC_CLOSE), S_OK);
        EXPECT_EQ(Send(hal, PYRHAL_CC_OPEN), S_OK);
        EXPECT_EQ(point->Unadvise(cookie), S_OK);
        EXPECT_EQ(sink.calls, 0);
    }
    EXPECT_TRUE(WaitUntil([] { return ProcessesOfThisRoot(kInstalledName).empty(); }));
}

// A burst of calls is served without the loop's idle wait in between.
TEST_F(HalServiceProcess, ABurstOfCallsNeedsNoIdleWait)
{
    // The server runs on a clock slowed five times (the scale it is started
    // with): a call that waited for the loop's 2000 ms idle check would take
    // 10 s real, far beyond the whole burst on however loaded a machine.
    ScopedTimeScale slowClock(5.0);
    CComPtr<IPYRHAL> hal = Create();
    ASSERT_NE(hal, nullptr);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 30; ++i) ASSERT_EQ(Send(hal, PYRHAL_CC_STATUS), Send(hal, PYRHAL_CC_STATUS));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 9000);
}

// A pass-through asking for a 2 GiB output array is refused at once: the
// server allocates nothing of the client's size and goes on serving.
TEST_F(HalServiceProcess, APassThroughBeyondOneEngineReplyIsRefused)
{
    CComPtr<IPYRHAL> hal = Create();
    ASSERT_NE(hal, nullptr);
    ASSERT_EQ(Send(hal, PYRHAL_CC_OPEN), S_OK);
    const auto start = std::chrono::steady_clock::now();
    CComBSTR numbers(u"0x00000001 0x00000000 0x7FFFFFFF ");
    CComBSTR out;
    VARIANT in = ByteArray({1});
    VARIANT result{};
    EXPECT_EQ(hal->Control(PYRHAL_CC_PASS_THROUGH, numbers, &out, &in, &result), E_INVALIDARG);
    EXPECT_EQ(result.vt, VT_EMPTY);
    VariantClear(&in);
    VariantClear(&result);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(took, 5000);
    // The connection stays and the scanner answers.
    EXPECT_EQ(ProcessesOfThisRoot(kInstalledName).size(), 1u);
    EXPECT_EQ(Send(hal, PYRHAL_CC_GET_CURRENT), S_OK);
    EXPECT_EQ(Send(hal, PYRHAL_CC_CLOSE), S_OK);
}

// A killed client's scanner object is closed and its driver lock
// released, so that the next client opens and locks.
TEST_F(HalServiceProcess, AKilledClientReleasesItsScanner)
{
    auto startClient = [](const char16_t* eventName, PROCESS_INFORMATION& client, HANDLE& ready) {
        ready = CreateEventW(nullptr, TRUE, FALSE, eventName);
        std::u16string line = platform::Widen(ProgramFolder() + "/j82-hal-service-client ") + eventName;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        ASSERT_TRUE(
            CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &client));
        HANDLE waits[] = {ready, client.hProcess};
        ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 20000), WAIT_OBJECT_0);
    };
    PROCESS_INFORMATION first{};
    HANDLE firstReady = nullptr;
    startClient(u"J82HalServiceFirstClient", first, firstReady);
    ASSERT_TRUE(TerminateProcess(first.hProcess, 9));
    ASSERT_EQ(WaitForSingleObject(first.hProcess, 10000), WAIT_OBJECT_0);

    // The second client's open checks the clients first.
    PROCESS_INFORMATION second{};
    HANDLE secondReady = nullptr;
    startClient(u"J82HalServiceSecondClient", second, secondReady);
    TerminateProcess(second.hProcess, 9);
    WaitForSingleObject(second.hProcess, 10000);
    for (HANDLE h : {first.hProcess, first.hThread, firstReady, second.hProcess, second.hThread, secondReady}) {
        CloseHandle(h);
    }
}

// Registered with "Service" and started by the service manager, the
// instance runs as the service named like its file, reports running once
// its class is registered and ends at the stop control.
TEST_F(HalServiceProcess, RunsAsAServiceUntilStopped)
{
    ASSERT_EQ(Run(u"-Service"), 0u);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, u"J82HQ_0001_0", SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    auto state = [service] {
        SERVICE_STATUS status{};
        EXPECT_TRUE(QueryServiceStatus(service, &status));
        return status.dwCurrentState;
    };
    ASSERT_TRUE(StartServiceW(service, 0, nullptr)) << GetLastError();
    EXPECT_TRUE(WaitUntil([&] { return state() != SERVICE_START_PENDING; }, 20000));
    ASSERT_EQ(state(), static_cast<DWORD>(SERVICE_RUNNING));
    {
        CComPtr<IPYRHAL> hal = Create();
        ASSERT_NE(hal, nullptr);
        EXPECT_EQ(Send(hal, PYRHAL_CC_SET_PROCESS_ID, Dword(GetCurrentProcessId() + 1)), E_ACCESSDENIED);
    }
    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    // A pending stop, or the stop itself when the service's main thread
    // reported it before the manager read the status back.
    EXPECT_TRUE(status.dwCurrentState == SERVICE_STOP_PENDING || status.dwCurrentState == SERVICE_STOPPED)
        << status.dwCurrentState;
    EXPECT_TRUE(WaitUntil([&] { return state() == SERVICE_STOPPED; }, 20000));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

// A service whose COM start fails after it reported start pending ends
// stopped, not pending for ever.
TEST_F(HalServiceProcess, AServiceWhoseComStartFailsEndsStopped)
{
    ASSERT_EQ(Run(u"-Service"), 0u);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SYSTEM\\CurrentControlSet\\Services\\J82HQ_0001_0", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string image = u"\"" + m_program + u"\"";
    RegSetValueExW(key, u"ImagePath", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(image.c_str()),
                   static_cast<DWORD>((image.size() + 1) * 2));
    RegCloseKey(key);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceW(manager, u"J82HQ_0001_0", SERVICE_ALL_ACCESS);
    ASSERT_NE(service, nullptr);
    // The started program takes the failure from its environment.
    ASSERT_TRUE(SetEnvironmentVariableW(u"J82_INJECT_FAILURES", u"CoInitializeEx=0x8007000E"));
    const BOOL started = StartServiceW(service, 0, nullptr);
    SetEnvironmentVariableW(u"J82_INJECT_FAILURES", nullptr);
    SERVICE_STATUS status{};
    EXPECT_TRUE(WaitUntil(
        [&] { return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED; }, 20000))
        << "started " << started << ", state " << status.dwCurrentState;
    EXPECT_TRUE(WaitUntil([] { return ProcessesOfThisRoot(kInstalledName).empty(); }));
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

}  // namespace
}  // namespace j82test
