// The service module's client tracking over COM objects of this process:
// which scanner objects CheckClients drops, the button registrations and
// the internal object's polling, the NoButtonPoll switch, and the loop.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "hal/service/j82hq/hal_scanner_com.h"
#include "platform/registry/registry.h"
#include "platform/sync/process_identity.h"
#include "platform/sync/sync.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/hal_service/hal_fixture.h"

namespace j82test {
namespace {

// The id of a process that has ended (and was reaped).
DWORD EndedProcessId()
{
    const pid_t child = fork();
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return static_cast<DWORD>(child);
}

class ClientTracking : public HalScannerTest {
protected:
    void SetUp() override
    {
        HalScannerTest::SetUp();
        ASSERT_EQ(m_logic.InitInstanceFromPath(u"C:\\Program Files\\Lumexa\\J82HQ_0001_0.exe"), 0);
    }
    void TearDown() override
    {
        m_objects.clear();
        m_logic.DestroyInternalObject();
        HalScannerTest::TearDown();
    }

    CPYRHALScanner_0* NewObject()
    {
        CComObject<CPYRHALScanner_0>* made = nullptr;
        EXPECT_EQ(CComObject<CPYRHALScanner_0>::CreateInstance(&made), S_OK);
        m_objects.emplace_back(static_cast<IPYRHAL*>(made));
        return made;
    }
    static HRESULT Send(IPYRHAL* hal, LONG code, VARIANT in = VARIANT{})
    {
        BSTR out = nullptr;
        VARIANT result{};
        const HRESULT hr = hal->Control(code, nullptr, &out, &in, &result);
        SysFreeString(out);
        VariantClear(&result);
        return hr;
    }
    static HRESULT NameProcess(IPYRHAL* hal, DWORD processId)
    {
        return Send(hal, PYRHAL_CC_SET_PROCESS_ID, Dword(processId));
    }

    CPYRHALServiceModuleT<CPYRHALScanner> m_logic;
    std::vector<CComPtr<IPYRHAL>> m_objects;
};

TEST_F(ClientTracking, ObjectsListTheirScannersInCreationOrder)
{
    CPYRHALScanner_0* first = NewObject();
    CPYRHALScanner_0* second = NewObject();
    ASSERT_NE(first->Scanner(), nullptr);
    EXPECT_EQ(m_logic.Clients(), (std::vector<CPYRHALScanner*>{first->Scanner(), second->Scanner()}));
    m_objects.erase(m_objects.begin());
    EXPECT_EQ(m_logic.Clients(), (std::vector<CPYRHALScanner*>{second->Scanner()}));
}

// Without a process id a client is never taken for ended; with the id of
// an ended process its scanner object goes at the next open of any client,
// and its COM object answers E_UNEXPECTED from then on.
TEST_F(ClientTracking, EndedClientReleasedAtTheNextOpen)
{
    CPYRHALScanner_0* silent = NewObject();
    CPYRHALScanner_0* ended = NewObject();
    CPYRHALScanner_0* alive = NewObject();
    ASSERT_EQ(Send(silent, PYRHAL_CC_OPEN), S_OK);
    ASSERT_EQ(NameProcess(ended, EndedProcessId()), S_OK);
    ASSERT_EQ(NameProcess(alive, GetCurrentProcessId()), S_OK);
    EXPECT_EQ(m_logic.Clients().size(), 3u);

    ASSERT_EQ(Send(alive, PYRHAL_CC_OPEN), S_OK);
    EXPECT_EQ(ended->Scanner(), nullptr);
    EXPECT_NE(silent->Scanner(), nullptr);
    EXPECT_NE(alive->Scanner(), nullptr);
    EXPECT_EQ(m_logic.Clients().size(), 2u);

    LONG status = 0;
    EXPECT_EQ(ended->LockScanner(1, &status, 0), E_UNEXPECTED);
    EXPECT_EQ(ended->UnlockScanner(&status), E_UNEXPECTED);
    EXPECT_EQ(Send(ended, PYRHAL_CC_STATUS), E_UNEXPECTED);
    EXPECT_EQ(ended->Read(nullptr, nullptr, 0), E_UNEXPECTED);
}

TEST_F(ClientTracking, EndedClientReleasedAtTheNextLock)
{
    CPYRHALScanner_0* ended = NewObject();
    CPYRHALScanner_0* alive = NewObject();
    ASSERT_EQ(NameProcess(ended, EndedProcessId()), S_OK);
    LONG status = 0;
    alive->LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, 0);
    EXPECT_EQ(ended->Scanner(), nullptr);
    EXPECT_NE(alive->Scanner(), nullptr);
}

// A driver call that waits serves the apartment's messages, so another
// client's open can run inside a call of a client that has ended: the ended
// client's scanner object is not destroyed under its running call, but as
// soon as that call has returned.
TEST_F(ClientTracking, AnEndedClientsScannerGoesOnlyOnceItsRunningCallHasReturned)
{
    CPYRHALScanner_0* ended = NewObject();
    CPYRHALScanner_0* alive = NewObject();
    ASSERT_EQ(Send(ended, PYRHAL_CC_OPEN), S_OK);
    ASSERT_EQ(NameProcess(ended, EndedProcessId()), S_OK);
    ASSERT_EQ(NameProcess(alive, GetCurrentProcessId()), S_OK);
    fake_lld::ControlAnswer status;
    status.bufOut = {0x34, 0x12, 0, 0};
    fake_lld::SetAnswer(PYRLLD_CC_STATUS, status);
    bool nested = false;
    CPYRHALScanner* keptDuringTheCall = nullptr;
    fake_lld::SetControlHook([&](const fake_lld::ControlCall& call) {
        if (call.code != PYRLLD_CC_STATUS || nested) return;
        nested = true;
        EXPECT_EQ(Send(alive, PYRHAL_CC_OPEN), S_OK);
        keptDuringTheCall = ended->Scanner();
    });
    BSTR text = nullptr;
    VARIANT in{};
    VARIANT value = Dword(0);
    EXPECT_EQ(ended->Control(PYRHAL_CC_STATUS, nullptr, &text, &in, &value), S_OK);
    fake_lld::SetControlHook(nullptr);
    SysFreeString(text);
    ASSERT_TRUE(nested);
    EXPECT_EQ(value.ulVal, 0x1234u);
    EXPECT_NE(keptDuringTheCall, nullptr);
    EXPECT_EQ(ended->Scanner(), nullptr);
    EXPECT_EQ(m_logic.Clients(), (std::vector<CPYRHALScanner*>{alive->Scanner()}));
}

// Another thread's CheckClients posts a request to the loop's thread; a
// driver's wait inside a call takes it from the queue without running it.
// The next walk answers it, and the next request is posted again.
TEST_F(ClientTracking, ACheckRequestTakenByAWaitInsideACallIsPostedAgainAfterTheNextWalk)
{
    m_logic.m_dwMessageLoopThreadId = GetCurrentThreadId();
    m_logic.CheckClients();
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_HAL_CHECK_CLIENTS, WM_HAL_CHECK_CLIENTS, PM_REMOVE));
    DispatchMessageW(&msg);
    m_logic.CheckClientsNow();
    m_logic.CheckClients();
    EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_HAL_CHECK_CLIENTS, WM_HAL_CHECK_CLIENTS, PM_REMOVE));
    m_logic.m_dwMessageLoopThreadId = 0;
}

// A process id that a new process took over: the client that named it has
// ended all the same.
TEST_F(ClientTracking, RecycledProcessIdCountsAsEnded)
{
    CPYRHALScanner_0* client = NewObject();
    ASSERT_EQ(NameProcess(client, GetCurrentProcessId()), S_OK);
    m_logic.CheckClientsNow();
    ASSERT_NE(client->Scanner(), nullptr);

    const std::uint64_t started = platform::sync::StartTimeOf(GetCurrentProcessId()).value();
    m_logic.NoteClientProcess(client->Scanner(), GetCurrentProcessId(), started + 1);
    m_logic.CheckClientsNow();
    EXPECT_EQ(client->Scanner(), nullptr);
}

// The idle loop checks the clients every 2000 ms.
TEST_F(ClientTracking, EndedClientReleasedByTheIdleLoop)
{
    ScopedTimeScale fast(0.01);
    CPYRHALScanner_0* ended = NewObject();
    ASSERT_EQ(NameProcess(ended, EndedProcessId()), S_OK);
    std::thread stopper([this] {
        for (int i = 0; i < 2000 && !m_logic.Clients().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        SetEvent(m_logic.m_hStopEvent);
    });
    m_logic.RunMessageLoop();
    stopper.join();
    EXPECT_EQ(ended->Scanner(), nullptr);
}

// The service's session codes for client objects: queued by the control
// handler's thread, handed to the drivers on the apartment's.
class SessionCodes : public ClientTracking {
protected:
    // An open object whose driver handle is its own, named to the driver.
    CPYRHALScanner_0* OpenObject(ULONGLONG handle)
    {
        fake_lld::ControlAnswer opened;
        opened.bufOut.resize(sizeof handle);
        std::memcpy(opened.bufOut.data(), &handle, sizeof handle);
        fake_lld::QueueAnswer(PYRLLD_CC_OPEN, opened);
        CPYRHALScanner_0* object = NewObject();
        EXPECT_EQ(NameProcess(object, GetCurrentProcessId()), S_OK);
        EXPECT_EQ(Send(object, PYRHAL_CC_OPEN), S_OK);
        return object;
    }
    // The codes each handle's driver was told, in order, and on which thread.
    struct Told {
        ULONGLONG handle;
        DWORD code;
        std::thread::id thread;
        bool operator==(const Told&) const = default;
        friend void PrintTo(const Told& told, std::ostream* out)
        {
            *out << "handle 0x" << std::hex << told.handle << " code 0x" << told.code << std::dec << " thread "
                 << told.thread;
        }
    };
    // Notes a session code the driver was told.
    void Note(const fake_lld::ControlCall& call)
    {
        if (call.code != PYRLLD_CC_SESSION_STATE_CHANGED || call.bufIn.size() < 4) return;
        DWORD code = 0;
        std::memcpy(&code, call.bufIn.data(), sizeof code);
        m_told.push_back({reinterpret_cast<ULONGLONG>(call.handle), code, std::this_thread::get_id()});
    }
    // NotifyAllLLDs on a thread of its own, as the control handler calls it;
    // whether it returned within the bound (one that did not is waited for
    // at the end of the test, once what it waits for has let go).
    bool NotifiedFromAnotherThread(DWORD code)
    {
        m_notices.push_back(std::async(std::launch::async, [this, code] { m_logic.NotifyAllLLDs(code); }));
        return m_notices.back().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    }

    static constexpr ULONGLONG kFirst = 0xF1;
    static constexpr ULONGLONG kSecond = 0xF2;
    std::vector<Told> m_told;
    std::vector<std::future<void>> m_notices;
};

// A client inside its lock wait holds its object's lock on the apartment's
// thread: the handler's notice neither waits for it nor calls a driver;
// each object's driver is told once the apartment hands the codes over, in
// the order they came: an object's own next call first, the rest by the
// loop's hand-over.
TEST_F(SessionCodes, TheHandlerWaitsForNoObjectAndEachDriverIsToldOnTheApartmentsThread)
{
    CPYRHALScanner_0* first = OpenObject(kFirst);
    CPYRHALScanner_0* second = OpenObject(kSecond);
    const std::thread::id apartment = std::this_thread::get_id();
    bool notifiedDuringTheWait = false;
    bool told = true;
    fake_lld::SetControlHook([&](const fake_lld::ControlCall& call) {
        if (call.code == PYRLLD_CC_LOCK_SCANNER) {
            notifiedDuringTheWait = NotifiedFromAnotherThread(7) && NotifiedFromAnotherThread(8);
            told = !m_told.empty();
        }
        Note(call);
    });
    LONG status = 0;
    ASSERT_EQ(first->LockScanner(static_cast<LONG>(GetCurrentProcessId()), &status, 40000), S_OK);
    EXPECT_TRUE(notifiedDuringTheWait) << "the notice waited for the object inside its lock wait";
    EXPECT_FALSE(told) << "a driver was told on the handler's thread";

    EXPECT_EQ(first->UnlockScanner(&status), S_OK);
    EXPECT_EQ(m_told, (std::vector<Told>{{kFirst, 7, apartment}, {kFirst, 8, apartment}}));
    m_logic.DeliverSessionStates();
    EXPECT_EQ(m_told,
              (std::vector<Told>{
                  {kFirst, 7, apartment}, {kFirst, 8, apartment}, {kSecond, 7, apartment}, {kSecond, 8, apartment}}));
    m_logic.DeliverSessionStates();
    EXPECT_EQ(m_told.size(), 4u);
    fake_lld::SetControlHook(nullptr);
    (void)second;
}

// An object that goes before its codes are handed over is not touched; one
// whose client lets it go while its codes go stays until they have gone.
TEST_F(SessionCodes, AnObjectReleasedBeforeOrDuringItsHandOverIsNotTouched)
{
    OpenObject(kFirst);
    OpenObject(kSecond);
    ASSERT_TRUE(NotifiedFromAnotherThread(0x8004));
    m_objects.erase(m_objects.begin());
    ASSERT_TRUE(NotifiedFromAnotherThread(0x8000));
    fake_lld::SetControlHook([&](const fake_lld::ControlCall& call) {
        Note(call);
        // Its client lets it go inside the driver's call.
        m_objects.clear();
    });
    m_logic.DeliverSessionStates();
    fake_lld::SetControlHook(nullptr);
    const std::thread::id apartment = std::this_thread::get_id();
    EXPECT_EQ(m_told, (std::vector<Told>{{kSecond, 0x8004, apartment}, {kSecond, 0x8000, apartment}}));
    EXPECT_TRUE(m_logic.Clients().empty());
}

// The client check releases an ended client's object (its close through
// the driver, whose waits serve the apartment) without holding the client
// list, so the handler's notice meanwhile does not wait for it.
TEST_F(SessionCodes, TheHandlerDoesNotWaitForAReleaseOfTheClientCheck)
{
    CPYRHALScanner_0* ended = OpenObject(kFirst);
    ASSERT_EQ(NameProcess(ended, EndedProcessId()), S_OK);
    bool notified = false;
    fake_lld::SetControlHook([&](const fake_lld::ControlCall& call) {
        if (call.code == PYRLLD_CC_CLOSE) notified = NotifiedFromAnotherThread(7);
    });
    m_logic.CheckClientsNow();
    fake_lld::SetControlHook(nullptr);
    EXPECT_EQ(ended->Scanner(), nullptr);
    EXPECT_TRUE(notified) << "the notice waited for the client check's release";
}

TEST_F(ClientTracking, ButtonRegistrationsPauseTheInternalPolling)
{
    m_logic.CreateInternalObject();
    ASSERT_NE(m_logic.m_pInternalScanner, nullptr);
    CPYRHALScanner_0* first = NewObject();
    CPYRHALScanner_0* second = NewObject();
    const DWORD self = GetCurrentProcessId();

    ASSERT_EQ(Send(first, PYRHAL_CC_DISABLE_BUTTON_THREAD, Dword(self)), S_OK);
    ASSERT_EQ(Send(first, PYRHAL_CC_DISABLE_BUTTON_THREAD, Dword(self)), S_OK);
    EXPECT_EQ(m_logic.Registered().size(), 1u);
    EXPECT_FALSE(m_logic.m_pInternalScanner->IsPollingEnabled());

    ASSERT_EQ(Send(second, PYRHAL_CC_DISABLE_BUTTON_THREAD, Dword(self)), S_OK);
    ASSERT_EQ(Send(first, PYRHAL_CC_ENABLE_BUTTON_THREAD), S_OK);
    EXPECT_EQ(m_logic.Registered().size(), 1u);
    EXPECT_FALSE(m_logic.m_pInternalScanner->IsPollingEnabled());
    ASSERT_EQ(Send(second, PYRHAL_CC_ENABLE_BUTTON_THREAD), S_OK);
    EXPECT_TRUE(m_logic.Registered().empty());
    EXPECT_TRUE(m_logic.m_pInternalScanner->IsPollingEnabled());
}

// An ended client's registration goes with its scanner object; so does a
// released object's.
TEST_F(ClientTracking, RegistrationsEndWithTheirClients)
{
    m_logic.CreateInternalObject();
    CPYRHALScanner_0* ended = NewObject();
    const DWORD gone = EndedProcessId();
    ASSERT_EQ(NameProcess(ended, gone), S_OK);
    ASSERT_EQ(Send(ended, PYRHAL_CC_DISABLE_BUTTON_THREAD, Dword(gone)), S_OK);
    // Registered from inside the object: the walk waits for a safe point.
    EXPECT_EQ(m_logic.Registered().size(), 1u);
    m_logic.CheckClientsNow();
    EXPECT_EQ(ended->Scanner(), nullptr);
    EXPECT_TRUE(m_logic.Registered().empty());
    EXPECT_TRUE(m_logic.m_pInternalScanner->IsPollingEnabled());

    CPYRHALScanner_0* released = NewObject();
    ASSERT_EQ(Send(released, PYRHAL_CC_DISABLE_BUTTON_THREAD, Dword(GetCurrentProcessId())), S_OK);
    EXPECT_FALSE(m_logic.m_pInternalScanner->IsPollingEnabled());
    m_objects.clear();
    EXPECT_TRUE(m_logic.Registered().empty());
    EXPECT_TRUE(m_logic.m_pInternalScanner->IsPollingEnabled());
}

struct NoButtonPollCase {
    const char* name;
    DWORD type;
    std::vector<BYTE> data;
    bool suppressed;
};

class NoButtonPoll : public HalScannerTest, public testing::WithParamInterface<NoButtonPollCase> {};

TEST_P(NoButtonPoll, OnlyTheOneDwordSuppressesTheInternalObject)
{
    const NoButtonPollCase& c = GetParam();
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\lumexa\\PYR", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    if (c.type != REG_NONE) {
        RegSetValueExW(key, u"NoButtonPoll", 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
    }
    RegCloseKey(key);
    CPYRHALServiceModuleT<CPYRHALScanner> logic;
    ASSERT_EQ(logic.InitInstanceFromPath(u"C:\\x\\J82HQ_0001_0.exe"), 0);
    logic.CreateInternalObject();
    EXPECT_EQ(logic.m_pInternalScanner == nullptr, c.suppressed);
    logic.DestroyInternalObject();
}

INSTANTIATE_TEST_SUITE_P(Table, NoButtonPoll,
                         testing::Values(NoButtonPollCase{"Set", REG_DWORD, {0x13, 0x5A, 0, 0}, true},
                                         NoButtonPollCase{"Other", REG_DWORD, {0x12, 0x5A, 0, 0}, false},
                                         NoButtonPollCase{"Text", REG_SZ, {'1', 0, 0, 0}, false},
                                         NoButtonPollCase{"Binary", REG_BINARY, {0x13, 0x5A, 0, 0}, false},
                                         NoButtonPollCase{"Absent", REG_NONE, {}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The loop's idle wait is 2000 ms; on a clock slowed five times it lasts
// 10 s real, so a loop that waited for it stands apart from one that did not
// however loaded the machine is.
class MessageLoop : public HalScannerTest {
protected:
    static constexpr long long kWithoutIdleWaitMs = 5000;

    void SetUp() override
    {
        HalScannerTest::SetUp();
        ASSERT_EQ(m_logic.InitInstanceFromPath(u"C:\\x\\J82HQ_0001_0.exe"), 0);
    }
    // Real milliseconds the loop ran.
    long long TimedLoop()
    {
        const auto start = std::chrono::steady_clock::now();
        m_logic.RunMessageLoop();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    }
    ScopedTimeScale m_slowClock{5.0};
    CPYRHALServiceModuleT<CPYRHALScanner> m_logic;
};

// Queued messages are served before the wait; a queued WM_QUIT ends the
// loop before it waits.
TEST_F(MessageLoop, QueuedMessagesAndQuitNeedNoWait)
{
    const DWORD self = GetCurrentThreadId();
    for (int i = 0; i < 50; ++i) PostThreadMessageW(self, WM_APP + 7, 0, 0);
    PostThreadMessageW(self, WM_HAL_CHECK_CLIENTS, 0, 0);
    PostThreadMessageW(self, WM_QUIT, 0, 0);
    EXPECT_LT(TimedLoop(), kWithoutIdleWaitMs);
    MSG left{};
    EXPECT_FALSE(PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE));
}

// A message that arrives while the loop waits wakes it at once.
TEST_F(MessageLoop, AMessageDuringTheWaitWakesIt)
{
    const DWORD self = GetCurrentThreadId();
    std::thread poster([self] {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            PostThreadMessageW(self, WM_APP + 7, 0, 0);
        }
        PostThreadMessageW(self, WM_QUIT, 0, 0);
    });
    const long long ran = TimedLoop();
    poster.join();
    EXPECT_LT(ran, kWithoutIdleWaitMs);
}

// Another thread's CheckClients runs on the loop's thread.
TEST_F(MessageLoop, CheckClientsOfAnotherThreadRunsOnTheLoop)
{
    CComObject<CPYRHALScanner_0>* made = nullptr;
    ASSERT_EQ(CComObject<CPYRHALScanner_0>::CreateInstance(&made), S_OK);
    CComPtr<IPYRHAL> object(static_cast<IPYRHAL*>(made));
    VARIANT pid = Dword(EndedProcessId());
    VARIANT out{};
    BSTR text = nullptr;
    ASSERT_EQ(object->Control(PYRHAL_CC_SET_PROCESS_ID, nullptr, &text, &pid, &out), S_OK);
    std::thread poller([this] {
        while (m_logic.m_dwMessageLoopThreadId == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_logic.CheckClients();
        for (int i = 0; i < 2000 && !m_logic.Clients().empty(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        SetEvent(m_logic.m_hStopEvent);
    });
    EXPECT_LT(TimedLoop(), kWithoutIdleWaitMs);
    poller.join();
    EXPECT_EQ(made->Scanner(), nullptr);
}

}  // namespace
}  // namespace j82test
