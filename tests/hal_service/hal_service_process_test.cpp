// J82HQ in its own process: registered by its "RegServer" switch, started
// by COM as the local server of its class beside a served simulated J82,
// its HAL interface used from this process and from a client that is
// killed.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hal/api/hal_control_codes.h"
#include "hal/api/hal_results.h"
#include "hal/api/instance_selection.h"
#include "hal/api/pyrhal.h"
#include "platform/com/atl/atl.h"
#include "platform/com/type_info.h"
#include "platform/files/files.h"
#include "platform/files/windows_path.h"
#include "platform/registry/registry.h"
#include "platform/services/services.h"
#include "platform/sync/sync.h"
#include "sim/installed_device.h"
#include "support/devices/device_online_event.h"
#include "support/utilities/program_folders.h"
#include "tests/common/coclass_interfaces.h"
#include "tests/common/hal_program/hal_program.h"
#include "tests/common/program_folder.h"
#include "tests/common/rasterbuffers/raster_buffers_server.h"
#include "tests/common/root_processes.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/hal_service/hal_fixture.h"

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
        m_program = InstallHalProgram(folder, platform::Widen(kInstalledName));
        WriteMachineStrings(HalDeviceKeyPath(u"0001"), {{u"SymbolicName", m_device.InterfacePath()}});
        ASSERT_EQ(RunHalProgram(m_program, u"-RegServer"), 0u);
    }
    void TearDown() override
    {
        WaitUntil([] { return ProcessesOfThisRoot(kInstalledName).empty(); });
        if (m_online != nullptr) CloseHandle(m_online);
        CoUninitialize();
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

// The program carries its type library: the ten classes, each with the HAL
// interface as default and its events as default source, found in the
// HAL's own library.
TEST_F(HalServiceProcess, TheProgramCarriesItsTypeLibrary)
{
    CComPtr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLib(m_program.c_str(), &library.p), S_OK);
    BSTR help = nullptr;
    ASSERT_EQ(library->GetDocumentation(-1, nullptr, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::u16string(help), u"PYRHALJ82Service 2.0 Type Library");
    SysFreeString(help);
    EXPECT_EQ(library->GetTypeInfoCount(), 10u);
    for (int instance = 0; instance < 10; ++instance) {
        SCOPED_TRACE(instance);
        CComPtr<ITypeInfo> coclass;
        ASSERT_EQ(library->GetTypeInfoOfGuid(HalInstanceRow(instance).clsid, &coclass.p), S_OK);
        BSTR name = nullptr;
        coclass->GetDocumentation(MEMBERID_NIL, &name, &help, nullptr, nullptr);
        EXPECT_EQ(std::u16string(name), u"PYRHALJ82_" + platform::Widen(std::to_string(instance)));
        EXPECT_EQ(std::u16string(help), std::u16string(name) + u" Class");
        SysFreeString(name);
        SysFreeString(help);
        const ImplementedInterface expected[] = {{&IID_IPYRHAL, IMPLTYPEFLAG_FDEFAULT},
                                                 {&DIID_IPYRHALEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
        ExpectImplementedInterfaces(coclass, expected);
    }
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

// Across processes every automation type reaches the HAL whole and the
// HAL's own rules answer: the polls take only a 32-bit integer output, the
// button-thread request only a VT_UI4 process id, and a code that reads
// no buffer ignores whatever stale value its buffers hold. A buffer the HAL
// leaves alone comes back as it was sent.
TEST_F(HalServiceProcess, EveryVariantTypeArrivesWholeAndTheHalAnswers)
{
    CComPtr<IPYRHAL> hal = Create();
    ASSERT_NE(hal, nullptr);
    ASSERT_EQ(Send(hal, PYRHAL_CC_OPEN), S_OK);

    auto plain = [](VARTYPE vt, LONGLONG bits) {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        v.llVal = bits;
        return v;
    };
    static DWORD referredDword = 0;
    static double referredReal = 0;
    auto make = [&](const char* name) -> VARIANT {
        const std::string n(name);
        if (n == "VT_I4") return plain(VT_I4, static_cast<LONG>(GetCurrentProcessId()));
        if (n == "VT_UI4") return plain(VT_UI4, GetCurrentProcessId());
        if (n == "VT_I2") return plain(VT_I2, 7);
        if (n == "VT_I8") return plain(VT_I8, 0x0102030405060708LL);
        if (n == "VT_UI8") return plain(VT_UI8, 9);
        if (n == "VT_INT") return plain(VT_INT, 3);
        if (n == "VT_BOOL") return plain(VT_BOOL, static_cast<USHORT>(VARIANT_TRUE));
        if (n == "VT_ERROR") return plain(VT_ERROR, static_cast<ULONG>(DISP_E_PARAMNOTFOUND));
        if (n == "VT_R4") {
            VARIANT v = plain(VT_R4, 0);
            v.fltVal = 0.5f;
            return v;
        }
        if (n == "VT_R8") {
            VARIANT v = plain(VT_R8, 0);
            v.dblVal = 12.75;
            return v;
        }
        if (n == "VT_DATE") {
            VARIANT v = plain(VT_DATE, 0);
            v.date = 45000.5;
            return v;
        }
        if (n == "VT_CY") return plain(VT_CY, 1234500);
        if (n == "VT_DECIMAL") {
            VARIANT v;
            VariantInit(&v);
            v.decVal.scale = 3;
            v.decVal.sign = DECIMAL_NEG;
            v.decVal.Hi32 = 1;
            v.decVal.Lo64 = 2;
            v.vt = VT_DECIMAL;
            return v;
        }
        if (n == "VT_BSTR") {
            VARIANT v = plain(VT_BSTR, 0);
            v.bstrVal = SysAllocString(u"stale text");
            return v;
        }
        if (n == "VT_UNKNOWN") return plain(VT_UNKNOWN, 0);
        if (n == "VT_DISPATCH") return plain(VT_DISPATCH, 0);
        if (n == "VT_ARRAY | VT_R8") {
            VARIANT v = plain(VT_ARRAY | VT_R8, 0);
            v.parray = SafeArrayCreateVector(VT_R8, 0, 3);
            static_cast<double*>(v.parray->pvData)[2] = -1.5;
            return v;
        }
        if (n == "VT_ARRAY | VT_BSTR") {
            VARIANT v = plain(VT_ARRAY | VT_BSTR, 0);
            v.parray = SafeArrayCreateVector(VT_BSTR, 1, 2);
            static_cast<BSTR*>(v.parray->pvData)[0] = SysAllocString(u"a");
            return v;
        }
        if (n == "VT_BYREF | VT_UI4") {
            VARIANT v = plain(VT_BYREF | VT_UI4, 0);
            referredDword = GetCurrentProcessId();
            v.pulVal = &referredDword;
            return v;
        }
        VARIANT v = plain(VT_BYREF | VT_R8, 0);
        referredReal = 2.5;
        v.pdblVal = &referredReal;
        return v;
    };
    // A copy to compare with, and how the two compare (the by-reference ones
    // by what they refer to).
    auto same = [](const VARIANT& a, const VARIANT& b) {
        if (a.vt != b.vt) return false;
        switch (a.vt) {
        case VT_BSTR: return std::u16string(a.bstrVal) == std::u16string(b.bstrVal);
        case VT_DECIMAL:
            return a.decVal.scale == b.decVal.scale && a.decVal.sign == b.decVal.sign &&
                   a.decVal.Hi32 == b.decVal.Hi32 && a.decVal.Lo64 == b.decVal.Lo64;
        case VT_ARRAY | VT_R8:
            return a.parray->rgsabound[0].cElements == b.parray->rgsabound[0].cElements &&
                   std::memcmp(a.parray->pvData, b.parray->pvData, 3 * sizeof(double)) == 0;
        case VT_ARRAY | VT_BSTR:
            return b.parray->rgsabound[0].lLbound == 1 &&
                   std::u16string(static_cast<BSTR*>(b.parray->pvData)[0]) == u"a" &&
                   static_cast<BSTR*>(b.parray->pvData)[1] == nullptr;
        case VT_BYREF | VT_UI4: return b.pulVal == &referredDword && *b.pulVal == GetCurrentProcessId();
        case VT_BYREF | VT_R8: return b.pdblVal == &referredReal && *b.pdblVal == 2.5;
        default: return a.llVal == b.llVal;
        }
    };
    const char* const types[] = {"VT_I4",
                                 "VT_UI4",
                                 "VT_I2",
                                 "VT_I8",
                                 "VT_UI8",
                                 "VT_INT",
                                 "VT_BOOL",
                                 "VT_ERROR",
                                 "VT_R4",
                                 "VT_R8",
                                 "VT_DATE",
                                 "VT_CY",
                                 "VT_DECIMAL",
                                 "VT_BSTR",
                                 "VT_UNKNOWN",
                                 "VT_DISPATCH",
                                 "VT_ARRAY | VT_R8",
                                 "VT_ARRAY | VT_BSTR",
                                 "VT_BYREF | VT_UI4",
                                 "VT_BYREF | VT_R8"};
    for (const char* type : types) {
        SCOPED_TRACE(type);
        const std::string name(type);
        const bool dword = name == "VT_I4" || name == "VT_UI4";
        VARIANT sent = make(type);
        CComBSTR text;
        VARIANT empty;

        // The sensor poll: a wrong output type is the HAL's E_INVALIDARG,
        // and the output is left as it came.
        VARIANT out = make(type);
        VariantInit(&empty);
        HRESULT hr = hal->Control(PYRHAL_CC_POLL_SENSOR, nullptr, &text, &empty, &out);
        if (dword) {
            EXPECT_NE(hr, E_INVALIDARG);
        } else {
            EXPECT_EQ(hr, E_INVALIDARG);
            EXPECT_TRUE(same(sent, out));
        }
        EXPECT_NE(hr, DISP_E_BADVARTYPE);
        VariantClear(&out);
        text.Empty();

        // The button-thread request takes only a VT_UI4 process id.
        VARIANT in = make(type);
        VariantInit(&empty);
        hr = hal->Control(PYRHAL_CC_DISABLE_BUTTON_THREAD, nullptr, &text, &in, &empty);
        EXPECT_EQ(hr, name == "VT_UI4" ? S_OK : E_FAIL);
        EXPECT_TRUE(same(sent, in));
        EXPECT_EQ(Send(hal, PYRHAL_CC_ENABLE_BUTTON_THREAD), S_OK);
        VariantClear(&in);
        text.Empty();

        // The information request reads no buffer: stale values in both
        // change nothing and come back as they were.
        in = make(type);
        out = make(type);
        EXPECT_EQ(hal->Control(PYRHAL_CC_INFO, nullptr, &text, &in, &out), S_OK);
        EXPECT_TRUE(same(sent, in));
        EXPECT_TRUE(same(sent, out));
        EXPECT_NE(text.m_str, nullptr);
        VariantClear(&in);
        VariantClear(&out);
        VariantClear(&sent);
    }
}

// A late-bound client reaches the HAL by name across processes: the
// service's IDispatch answers over the HAL interface's type information,
// Control runs with the HAL's own rules and its buffers come back by
// reference; a failure is an exception carrying the HAL's HRESULT.
TEST_F(HalServiceProcess, ALateBoundClientCallsControlByName)
{
    CComPtr<IPYRHAL> hal = Create();
    ASSERT_NE(hal, nullptr);
    CComPtr<IDispatch> dispatch;
    ASSERT_EQ(hal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch.p)), S_OK);
    OLECHAR control[] = u"Control";
    LPOLESTR names[] = {control};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);

    // Control(lCC, strXMLIn, strXMLOut, pvBufIn, pvBufOut), last first.
    auto call = [&](LONG code, VARIANT& in, VARIANT& out, BSTR& text, EXCEPINFO& exception) {
        VARIANT args[5];
        for (VARIANT& a : args) VariantInit(&a);
        args[4].vt = VT_I4, args[4].lVal = code;
        args[3].vt = VT_BSTR, args[3].bstrVal = nullptr;
        args[2].vt = VT_BYREF | VT_BSTR, args[2].pbstrVal = &text;
        args[1].vt = VT_BYREF | VT_VARIANT, args[1].pvarVal = &in;
        args[0].vt = VT_BYREF | VT_VARIANT, args[0].pvarVal = &out;
        DISPPARAMS params{args, nullptr, 5, 0};
        exception = EXCEPINFO{};
        return dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, &exception, nullptr);
    };
    VARIANT in;
    VARIANT out;
    VariantInit(&in);
    VariantInit(&out);
    BSTR text = nullptr;
    EXCEPINFO exception{};
    EXPECT_EQ(call(PYRHAL_CC_OPEN, in, out, text, exception), S_OK);
    out.vt = VT_UI4;
    out.ulVal = 0xDEADBEEF;
    EXPECT_EQ(call(PYRHAL_CC_STATUS, in, out, text, exception), S_OK);
    EXPECT_EQ(out.vt, VT_UI4);
    EXPECT_NE(out.ulVal, 0xDEADBEEFu);  // the scanner's status came back
    EXPECT_EQ(call(PYRHAL_CC_INFO, in, out, text, exception), S_OK);
    ASSERT_NE(text, nullptr);
    EXPECT_NE(std::u16string(text).find(u"<"), std::u16string::npos);
    SysFreeString(text);
    text = nullptr;
    // The sensor poll's output must be a 32-bit integer.
    out.vt = VT_R8;
    out.dblVal = 1.0;
    EXPECT_EQ(call(PYRHAL_CC_POLL_SENSOR, in, out, text, exception), DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_INVALIDARG);
    SysFreeString(text);
    text = nullptr;
    EXPECT_EQ(call(PYRHAL_CC_CLOSE, in, out, text, exception), S_OK);
    VariantClear(&out);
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
    ASSERT_EQ(RunHalProgram(m_program, u"-Service"), 0u);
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
    ASSERT_EQ(RunHalProgram(m_program, u"-Service"), 0u);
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
