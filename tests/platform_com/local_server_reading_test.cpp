// Callers that read their own replies: a thread waiting for a reply reads
// the connection itself and hands every other frame to where it belongs.
// The server here is the test itself, speaking the frames over the class's
// endpoint, so that it can answer out of order, late, or not at all.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/windows.h"
#include "tests/platform_com/local_server_fixture.h"
#include "tests/platform_com/wire_frame_bytes.h"

// Named: the suite's build joins its files, and the frames suite has
// helpers of the same names.
namespace callers_read {

using j82test::frames::FrameBytes;
using j82test::frames::Framed;
using j82test::frames::Put;
using j82test::frames::PutGuid;
using j82test::frames::U32At;
using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kFactoryObject = 7;
constexpr UINT kTestMessage = WM_APP + 7;

// A reply: kind, call id, the result, then the rest.
FrameBytes ReplyBody(std::uint32_t callId, HRESULT hr)
{
    FrameBytes body{2};
    Put(body, callId, 4);
    Put(body, static_cast<std::uint32_t>(hr), 4);
    return body;
}

// A LockServer call as it arrived: its call id and whether it locks.
struct LockCall {
    std::uint32_t callId = 0;
    bool lock = false;
};

// What the server answers a LockServer call: success codes of its own, so
// that each caller can tell its reply from another's.
HRESULT AnswerTo(bool lock) { return lock ? HRESULT(0x00040201) : HRESULT(0x00040202); }

// The class's endpoint, served by the test: one client connection, whose
// activation is answered with a class factory.
class FrameServer {
public:
    FrameServer() : m_path(j82test::EndpointFileOf(CLSID_SampleLocalHal))
    {
        mkdir(m_path.substr(0, m_path.rfind('/')).c_str(), 0700);
        unlink(m_path.c_str());
        m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::copy(m_path.begin(), m_path.end(), address.sun_path);
        m_listening = bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                      listen(m_listener, 4) == 0;
    }
    ~FrameServer()
    {
        Hang();
        close(m_listener);
        unlink(m_path.c_str());
    }
    FrameServer(const FrameServer&) = delete;
    FrameServer& operator=(const FrameServer&) = delete;

    bool Listening() const { return m_listening; }

    // Accepts the client and answers its activation; false when none came
    // within 5 s or it was not one.
    bool AcceptActivation()
    {
        pollfd p{m_listener, POLLIN, 0};
        if (poll(&p, 1, 5000) != 1) return false;
        m_client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        const FrameBytes call = Receive();
        if (call.size() < 15 || call[0] != 1) return false;
        FrameBytes reply = ReplyBody(U32At(call, 1), S_OK);
        reply.push_back(1);
        Put(reply, kFactoryObject, 8);
        PutGuid(reply, IID_IClassFactory);
        Send(Framed(reply));
        return true;
    }

    // The next LockServer call (releases and other frames are skipped);
    // call id 0 when none came.
    LockCall NextLockCall()
    {
        for (;;) {
            const FrameBytes call = Receive();
            if (call.empty()) return {};
            // kind, call id, object, method, then the flag.
            if (call[0] != 1 || call.size() < 19 || call[13] != 4) continue;
            return LockCall{U32At(call, 1), U32At(call, 15) != 0};
        }
    }
    void Answer(const LockCall& call) { Send(Framed(ReplyBody(call.callId, AnswerTo(call.lock)))); }

    void Send(const FrameBytes& bytes) { send(m_client, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // The connection ends (the server went away).
    void Hang()
    {
        if (m_client >= 0) close(m_client);
        m_client = -1;
    }

private:
    // The next frame's body; empty when the client closed or nothing came in 5 s.
    FrameBytes Receive()
    {
        std::uint8_t header[4];
        if (!ReadExactly(header, 4)) return {};
        FrameBytes body(header[0] | (header[1] << 8) | (header[2] << 16) | (std::uint32_t(header[3]) << 24));
        if (!ReadExactly(body.data(), body.size())) return {};
        return body;
    }
    bool ReadExactly(std::uint8_t* data, size_t size)
    {
        while (size > 0) {
            pollfd p{m_client, POLLIN, 0};
            if (poll(&p, 1, 5000) != 1) return false;
            const ssize_t got = recv(m_client, data, size, 0);
            if (got <= 0) return false;
            data += got;
            size -= static_cast<size_t>(got);
        }
        return true;
    }

    std::string m_path;
    int m_listener = -1;
    int m_client = -1;
    bool m_listening = false;
};

// The test thread and the callers it starts are in the apartment the
// test names; the class's endpoint is the test's own.
class CallersReadTheirReplies : public j82test::SampleServerTest, public testing::WithParamInterface<DWORD> {
protected:
    CallersReadTheirReplies() : SampleServerTest(GetParam()) {}

    // The class factory over the test's endpoint; the server thread has
    // answered the activation when it returns.
    CComPtr<IClassFactory> Activate(FrameServer& server)
    {
        std::atomic<bool> accepted{false};
        std::thread serving([&] { accepted = server.AcceptActivation(); });
        CComPtr<IClassFactory> factory;
        const HRESULT hr = CoGetClassObject(CLSID_SampleLocalHal, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                                            reinterpret_cast<void**>(&factory.p));
        serving.join();
        EXPECT_TRUE(accepted.load());
        EXPECT_EQ(hr, S_OK);
        return factory;
    }

    // Runs call on a thread of the test's apartment kind.
    std::thread Caller(std::function<void()> call) const
    {
        return std::thread([coInit = GetParam(), call = std::move(call)] {
            ComApartment apartment(coInit);
            call();
        });
    }
};

TEST_P(CallersReadTheirReplies, TwoThreadsCallingAtOnceOverOneConnectionEachGetTheirOwnReply)
{
    FrameServer server;
    ASSERT_TRUE(server.Listening());
    CComPtr<IClassFactory> factory = Activate(server);
    ASSERT_TRUE(factory);
    for (int round = 0; round < 40; ++round) {
        HRESULT locked = E_FAIL;
        HRESULT unlocked = E_FAIL;
        std::thread a = Caller([&] { locked = factory->LockServer(TRUE); });
        std::thread b = Caller([&] { unlocked = factory->LockServer(FALSE); });
        const LockCall first = server.NextLockCall();
        const LockCall second = server.NextLockCall();
        ASSERT_NE(first.callId, 0u) << "round " << round;
        ASSERT_NE(second.callId, 0u) << "round " << round;
        // The later call is answered first: whichever thread reads takes
        // the other one's reply to it.
        server.Answer(second);
        if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        server.Answer(first);
        a.join();
        b.join();
        EXPECT_EQ(locked, AnswerTo(true)) << "round " << round;
        EXPECT_EQ(unlocked, AnswerTo(false)) << "round " << round;
    }
}

TEST_P(CallersReadTheirReplies, ThePeerGoingAwayEndsTheCallOfEveryThreadWaitingOnIt)
{
    struct Ending {
        const char* name;
        void (*end)(FrameServer&, const LockCall&);
    };
    const Ending endings[] = {
        {"gone before answering", [](FrameServer& s, const LockCall&) { s.Hang(); }},
        {"gone halfway through the reply",
         [](FrameServer& s, const LockCall& call) {
             FrameBytes reply = Framed(ReplyBody(call.callId, S_OK));
             reply.resize(reply.size() - 3);
             s.Send(reply);
             std::this_thread::sleep_for(std::chrono::milliseconds(20));
             s.Hang();
         }},
        {"a reply too short to read",
         [](FrameServer& s, const LockCall& call) {
             FrameBytes body{2};
             Put(body, call.callId, 4);
             s.Send(Framed(body));
         }},
    };
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        FrameServer server;
        ASSERT_TRUE(server.Listening());
        CComPtr<IClassFactory> factory = Activate(server);
        ASSERT_TRUE(factory);
        HRESULT results[2] = {S_OK, S_OK};
        const auto start = Clock::now();
        std::thread a = Caller([&] { results[0] = factory->LockServer(TRUE); });
        std::thread b = Caller([&] { results[1] = factory->LockServer(FALSE); });
        const LockCall first = server.NextLockCall();
        ASSERT_NE(server.NextLockCall().callId, 0u);
        ending.end(server, first);
        a.join();
        b.join();
        EXPECT_EQ(results[0], RPC_E_DISCONNECTED);
        EXPECT_EQ(results[1], RPC_E_DISCONNECTED);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
        // Nothing is held for a peer that is gone: the next call fails at once.
        EXPECT_EQ(factory->LockServer(TRUE), RPC_E_DISCONNECTED);
    }
}

TEST_P(CallersReadTheirReplies, APeerThatNeitherAnswersNorGoesAwayTimesOutAndItsLateRepliesAreDropped)
{
    FrameServer server;
    ASSERT_TRUE(server.Listening());
    CComPtr<IClassFactory> factory = Activate(server);
    ASSERT_TRUE(factory);
    // The call's time-out of 300 s lasts 300 ms.
    const double scale = platform::TimeScale();
    platform::SetTimeScale(0.001);
    HRESULT results[2] = {S_OK, S_OK};
    std::thread a = Caller([&] { results[0] = factory->LockServer(TRUE); });
    std::thread b = Caller([&] { results[1] = factory->LockServer(FALSE); });
    const LockCall first = server.NextLockCall();
    const LockCall second = server.NextLockCall();
    a.join();
    b.join();
    platform::SetTimeScale(scale);
    EXPECT_EQ(results[0], RPC_E_TIMEOUT);
    EXPECT_EQ(results[1], RPC_E_TIMEOUT);
    // The replies that come after their callers gave up go nowhere; the
    // connection serves the next call.
    server.Answer(first);
    server.Answer(second);
    std::thread next = Caller([&] { results[0] = factory->LockServer(TRUE); });
    server.Answer(server.NextLockCall());
    next.join();
    EXPECT_EQ(results[0], AnswerTo(true));
}

// A single-threaded caller woken by a message while it waits: the message
// stays for its own loop, and the reply that comes after it is still read.
TEST(CallersReadTheirRepliesSingleThreaded, AReplyAfterAMessageThatWokeTheCallerIsStillTaken)
{
    j82test::RegisterLocalServer(CLSID_SampleLocalHal, j82test::SampleServerCommand());
    ComApartment apartment(COINIT_APARTMENTTHREADED);
    FrameServer server;
    ASSERT_TRUE(server.Listening());
    std::atomic<bool> accepted{false};
    std::thread activation([&] { accepted = server.AcceptActivation(); });
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_SampleLocalHal, CLSCTX_LOCAL_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory.p)),
              S_OK);
    activation.join();
    ASSERT_TRUE(accepted.load());

    const DWORD caller = GetCurrentThreadId();
    constexpr int kRounds = 10;
    std::thread serving([&] {
        for (int round = 0; round < kRounds; ++round) {
            const LockCall call = server.NextLockCall();
            if (call.callId == 0) return;
            PostThreadMessageW(caller, kTestMessage, static_cast<WPARAM>(round), 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 3 == 0 ? 0 : 15));
            server.Answer(call);
        }
    });
    for (int round = 0; round < kRounds; ++round) {
        EXPECT_EQ(factory->LockServer(round % 2 == 0 ? TRUE : FALSE), AnswerTo(round % 2 == 0)) << "round " << round;
    }
    serving.join();
    for (int round = 0; round < kRounds; ++round) {
        MSG msg{};
        ASSERT_TRUE(PeekMessageW(&msg, nullptr, kTestMessage, kTestMessage, PM_REMOVE)) << "message " << round;
        EXPECT_EQ(msg.wParam, static_cast<WPARAM>(round));
    }
}

// The real server: threads of one client call it at once over one
// connection, each with texts of its own.
TEST_P(CallersReadTheirReplies, ThreadsCallingTheServerAtOnceEachGetTheirOwnAnswers)
{
    CComPtr<IPYRHAL> hal = CreateHal();
    ASSERT_TRUE(hal);
    constexpr int kThreads = 4;
    constexpr int kCalls = 60;
    std::atomic<int> wrong{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.push_back(Caller([&, t] {
            for (int n = 0; n < kCalls; ++n) {
                const LONG code = 0x100 + t;
                const std::u16string sent = u"caller " + std::u16string(1, char16_t(u'0' + t)) + u" call " +
                                            std::u16string(1, char16_t(u'a' + n % 26));
                CComBSTR in(sent.c_str());
                CComBSTR out;
                VARIANT bufIn;
                VARIANT bufOut;
                VariantInit(&bufIn);
                VariantInit(&bufOut);
                const HRESULT hr = hal->Control(code, in, &out, &bufIn, &bufOut);
                if (hr != code || out.m_str == nullptr || std::u16string(out.m_str) != sent) ++wrong;
                VariantClear(&bufIn);
                VariantClear(&bufOut);
            }
        }));
    }
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(j82test::AskSampleNumber(hal, kSampleControlCount), kThreads * kCalls + 1);
}

INSTANTIATE_TEST_SUITE_P(Apartments, CallersReadTheirReplies,
                         testing::Values(DWORD(COINIT_MULTITHREADED), DWORD(COINIT_APARTMENTTHREADED)),
                         [](const testing::TestParamInfo<DWORD>& info) {
                             return info.param == COINIT_APARTMENTTHREADED ? "SingleThreaded" : "MultiThreaded";
                         });

}  // namespace callers_read
