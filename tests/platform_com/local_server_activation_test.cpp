// Activation of a local server in another process: found running, started
// from LocalServer32, or started through its AppID's service; the failures
// of a server that cannot start, ends or never registers.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>

#include "platform/files/processes.h"
#include "platform/sync/sync.h"
#include "platform/windows.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/platform_com/local_server_fixture.h"

namespace {

using j82test::AskSampleNumber;
using j82test::SampleServerCommand;

// {3D0C7A11-5B2E-4C61-9F3A-7E1D2C3B4A50}
constexpr GUID kSampleAppId = {0x3D0C7A11, 0x5B2E, 0x4C61, {0x9F, 0x3A, 0x7E, 0x1D, 0x2C, 0x3B, 0x4A, 0x50}};

// Takes the fixture's default, a single-threaded apartment, and its registration of the sample
// server before each test.
class LocalServerActivation : public j82test::SampleServerTest {};

TEST_F(LocalServerActivation, StartsTheServerWhoseCallsRunOnItsRegisteringThreadAndKnowTheCaller)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    // Kept to prove further down that the second activation reached this same process.
    const LONG server = AskSampleNumber(hal, kSampleServerProcess);
    EXPECT_NE(server, static_cast<LONG>(GetCurrentProcessId()));
    EXPECT_EQ(AskSampleNumber(hal, kSampleCallerProcess), static_cast<LONG>(GetCurrentProcessId()));
    EXPECT_EQ(AskSampleNumber(hal, kSampleSecurity), static_cast<LONG>(RPC_C_AUTHN_LEVEL_PKT));
    VARIANT onMain = j82test::AskSample(hal, kSampleOnMainThread);
    EXPECT_EQ(onMain.vt, VT_BOOL);
    EXPECT_EQ(onMain.boolVal, VARIANT_TRUE);

    // A second activation (CLSCTX_ALL falls through to the local server)
    // reaches the same running server.
    CComPtr<IPYRHAL> second;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleLocalHal, nullptr, CLSCTX_ALL, IID_IPYRHAL,
                               reinterpret_cast<void**>(&second.p)),
              S_OK);
    EXPECT_EQ(AskSampleNumber(second, kSampleServerProcess), server);
    // Counts hal and second, both still held here.
    EXPECT_EQ(AskSampleNumber(second, kSampleLiveObjects), 2);
    // Outside a call from another process there is no calling process.
    EXPECT_EQ(platform::com::CallingProcessId(), 0u);
}

TEST_F(LocalServerActivation, TheLocalServer32CommandLineMayBeQuotedOrNot)
{
    for (bool quoted : {true, false}) {
        SCOPED_TRACE(quoted ? "quoted" : "unquoted");
        // Overwrites the command line that SetUp registered, so it must come before the
        // activation.
        j82test::RegisterLocalServer(CLSID_SampleLocalHal, SampleServerCommand("", quoted));
        CComPtr<IPYRHAL> hal = CreateHal();
        ASSERT_TRUE(hal);
        const LONG server = AskSampleNumber(hal, kSampleServerProcess);
        // The process is opened while hal still keeps the server running. After the release it
        // could already be gone and its id would lead nowhere.
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(server));
        ASSERT_NE(process, nullptr);
        hal.Release();
        // The last object gone, the server ends, so the next round starts one.
        EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
        CloseHandle(process);
    }
}

TEST_F(LocalServerActivation, TheClassFactoryCrossesAndRefusesAnOuterObject)
{
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_SampleLocalHal, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory.p)),
              S_OK);
    // Stands on the stack although its last Release would delete it: the starting reference is
    // never released here, so balanced calls cannot bring the count to zero.
    CountedThing outer;
    // Starts as a non-null value so that the null check shows the refused call cleared it.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(static_cast<ITestThing*>(&outer), IID_IPYRHAL, &object), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    // An interface that cannot cross is refused before anything is sent.
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_ITestThing, &object), E_NOINTERFACE);
    // Each lock is paired with an unlock, so no lock is left to keep the server running.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    CComPtr<IPYRHAL> hal;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IPYRHAL, reinterpret_cast<void**>(&hal.p)), S_OK);
    // The answer is 1 although the factory is held too and two creations were refused: only the
    // object just made counts.
    EXPECT_EQ(AskSampleNumber(hal, kSampleLiveObjects), 1);
}

TEST_F(LocalServerActivation, AStaleEndpointOfADeadServerIsNotTrusted)
{
    // A socket file nobody listens on, as a killed server leaves it.
    const std::string path = j82test::EndpointFileOf(CLSID_SampleLocalHal);
    // The folder may not exist yet, and bind does not create it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be strictly shorter than the array, so that the zeroed structure still ends it
    // with a zero after the copy.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::copy(path.begin(), path.end(), address.sun_path);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // The socket was bound but never listened, and closing it does not remove its file. A
    // connection to the path is therefore refused, and the activation below has to start a server
    // of its own.
    close(fd);
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    EXPECT_EQ(AskSampleNumber(hal, kSampleLiveObjects), 1);
}

// One way for a start to fail, with the error the activation must return for it.
struct StartFailure {
    const char* name;
    std::string mode;  // of the sample program; empty: a program that does not exist
    HRESULT expected;
};

// The test framework finds this by argument type and prints the name in place of the structure's
// raw bytes.
void PrintTo(const StartFailure& c, std::ostream* os) { *os << c.name; }

// Enters an apartment but registers nothing, since each case writes its own command line.
class LocalServerStartFailure : public testing::TestWithParam<StartFailure> {
protected:
    ComApartment m_apartment{COINIT_APARTMENTTHREADED};
};

TEST_P(LocalServerStartFailure, AnswersClearlyWithinTheBound)
{
    // At full scale the bound is 30 s. The scale must be in place before the activation, or the
    // idle server would break the limit of 3 s measured below on the real clock.
    j82test::ScopedTimeScale fast(0.01);  // the start bound becomes 300 ms
    const StartFailure& c = GetParam();
    j82test::RegisterLocalServer(CLSID_SampleLocalHal,
                                 c.mode.empty() ? u"/nowhere/j82-no-such-server" : SampleServerCommand(c.mode));
    const auto started = std::chrono::steady_clock::now();
    void* object = reinterpret_cast<void*>(1);
    // The error tells the cases apart only in part: a program that ran but never registered gives
    // the same code whether it ended or idled, while a missing program gives the file error.
    EXPECT_EQ(CoCreateInstance(CLSID_SampleLocalHal, nullptr, CLSCTX_LOCAL_SERVER, IID_IPYRHAL, &object), c.expected);
    EXPECT_EQ(object, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LocalServerStartFailure,
                         testing::Values(StartFailure{"ServerEndsAtOnce", "exit", CO_E_SERVER_EXEC_FAILURE},
                                         StartFailure{"ServerNeverRegisters", "idle", CO_E_SERVER_EXEC_FAILURE},
                                         StartFailure{"NoSuchProgram", "", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)}),
                         [](const testing::TestParamInfo<StartFailure>& info) { return std::string(info.param.name); });

TEST_F(LocalServerActivation, AClassWhoseAppIdNamesALocalServiceIsStartedThroughTheServiceManager)
{
    // LocalServer32 would work, but the service is what Windows starts: a
    // service the manager does not know is its error.
    j82test::RegisterLocalService(CLSID_SampleLocalHal, kSampleAppId, u"J82SampleComService");
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_SampleLocalHal, nullptr, CLSCTX_LOCAL_SERVER, IID_IPYRHAL, &object),
              HRESULT_FROM_WIN32(ERROR_SERVICE_DOES_NOT_EXIST));
}

// Security is recorded for the whole process, so this needs a process in which nothing has called
// CoInitializeSecurity before.
TEST(ComSecurity, CoInitializeSecurityIsRecordedOnce)
{
    EXPECT_FALSE(platform::com::RecordedComSecurity().initialised);
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT, RPC_C_IMP_LEVEL_IMPERSONATE,
                                   nullptr, EOAC_NONE, nullptr),
              S_OK);
    const platform::com::RecordedSecurity recorded = platform::com::RecordedComSecurity();
    EXPECT_TRUE(recorded.initialised);
    EXPECT_FALSE(recorded.hadSecurityDescriptor);
    // The count is kept as it was passed; -1 leaves the choice of authentication services to COM.
    EXPECT_EQ(recorded.authServiceCount, -1);
    EXPECT_EQ(recorded.authnLevel, RPC_C_AUTHN_LEVEL_PKT);
    EXPECT_EQ(recorded.impLevel, RPC_C_IMP_LEVEL_IMPERSONATE);
    // Other levels than the first time do not help: after one successful call the next is refused.
    EXPECT_EQ(CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_NONE, RPC_C_IMP_LEVEL_IDENTIFY,
                                   nullptr, EOAC_NONE, nullptr),
              RPC_E_TOO_LATE);
}

}  // namespace
