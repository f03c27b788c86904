/*
 * Runs the diagnostic sink against a fake server and fake emitter libraries. A test scripts the
 * server, starts the sink, logs through objects and reads back the entries that the emitters
 * recorded. The sink works on a thread of its own and change events arrive on another, so many
 * checks either poll or wait for a known point before they look. Blocked calls and shortened waits
 * bring about the slow cases: a server that hangs, a stop that gives up, and a start or stop that
 * runs inside the wait of another one. What the fake server is to answer has to be set before the
 * start or event that asks for it.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <regex>
#include <thread>

#include "platform/windows/foreign_event_pump.h"
#include "tests/common/scoped_time_scale.h"
#include "tests/diag_sink/sink_fixture.h"

namespace j82test {
namespace {

using fake_diag::Call;
using fake_emitters::EmittedEntry;

std::u16string EmitterA() { return BuiltModule(fake_emitters::kEmitterA); }
std::u16string EmitterB() { return BuiltModule(fake_emitters::kEmitterB); }

// Uses plain TEST instead of the SinkTest fixture, so no server has been configured when the sink
// starts.
TEST(DiagSinkWithoutServer, StartReturnsNothingIsLoggedAndStopReturnsAtOnce)
{
    // No class registered in this system root.
    fake_emitters::Clear();
    StartDiagSink(kCompany, kApplication);
    EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
    FeatureObject object;
    // With no sink published, an object's level reads as 0, so every level is off.
    EXPECT_EQ(object._getFeatureFlag(), 0u);
    LOG_ERROR_OF(&object, u"never sent");
    const auto before = std::chrono::steady_clock::now();
    StopDiagSink();
    // Two seconds is well below the 10000 ms a stop may spend joining its thread, so a stop that
    // ran into that timeout would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_TRUE(fake_emitters::Entries().empty());
    EXPECT_TRUE(Eventually([] { return DiagSinkThreadsRunning() == 0; }));
    StopDiagSink();  // a second stop does nothing
}

class DiagSink : public SinkTest {};

TEST_F(DiagSink, ServerThatCannotBeCreatedLeavesLoggingOff)
{
    Configure(EmitterA(), 7, 7);
    fake_diag::FailCall(Call::CreateInstance, E_OUTOFMEMORY);
    Start();
    EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
    // Exactly one call shows that a failed creation is not retried during the start.
    EXPECT_EQ(fake_diag::CallCount(Call::CreateInstance), 1);
    EXPECT_TRUE(ServerLetGo());
}

TEST_F(DiagSink, EntriesCarryTheCompanyTheApplicationsCategoryTheIdsAndATimestamp)
{
    // The second argument is the level of Feature, the third that of Feature.Data. Levels are bit
    // masks, not thresholds: error and info are on for Feature, yet the warning below is still
    // held back because its own bit is clear.
    Configure(EmitterA(), LOG_ERROR | LOG_INFO, LOG_INFO);
    Start();
    ASSERT_NE(GetLogObjectHolder()->Get(), nullptr);
    EXPECT_EQ(fake_diag::LastCompany(), kCompany);

    FeatureObject object;
    LOG_ERROR_OF(&object, u"failed with %d", 12);
    LOG_WARN_OF(&object, u"held back by the level");
    LOG_DATA_INFO_OF(&object, u"data %s", u"text");

    // The server knows the category as Feature; the emitted entry carries it as J82Test.Feature.
    // The data macro logs under the same name with .Data added, which has its own level.
    const std::vector<EmittedEntry> feature = EntriesOf(u"J82Test.Feature");
    ASSERT_EQ(feature.size(), 1u);
    const EmittedEntry& e = feature[0];
    EXPECT_EQ(e.emitter, u"A");
    EXPECT_EQ(e.company, u"Lumexa");
    EXPECT_EQ(e.level, static_cast<LONG>(LOG_ERROR));
    EXPECT_EQ(e.processId, GetCurrentProcessId());
    // The ids are those of the thread that logged, which here is the test's own thread, not the
    // sink's.
    EXPECT_EQ(e.threadId, GetCurrentThreadId());
    EXPECT_EQ(e.message, u"failed with 12");
    // regex_match has to cover the whole string. The last three digits follow a colon, not a dot:
    // a time of 09:07:03:042 matches and 09:07:03.042 does not.
    EXPECT_TRUE(std::regex_match(platform::Narrow(e.timestamp), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3})")));
    const std::vector<EmittedEntry> data = EntriesOf(u"J82Test.Feature.Data");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0].level, static_cast<LONG>(LOG_INFO));
    EXPECT_EQ(data[0].message, u"data text");
    // The total rules out that the held-back warning was emitted under some other category.
    EXPECT_EQ(fake_emitters::Entries().size(), 2u);
}

TEST_F(DiagSink, UnlistedCategoriesAreAskedForAndAFailedQuestionTurnsThemOff)
{
    Configure(EmitterA(), 0, 0);
    fake_diag::SetLevel(kApplication, u"Other", LOG_WARNING);
    fake_diag::SetLevel(kApplication, u"Other.Data", LOG_ERROR);
    fake_diag::FailCall(Call::QueryLevel, E_FAIL, 1);  // the first question: "Other"
    Start();
    OtherObject other;
    // The server holds LOG_WARNING for Other, but the question failed, so the level is 0 and not
    // the server's value.
    EXPECT_EQ(other._getFeatureFlag(), 0u);
    EXPECT_EQ(other._getDataFlag(), static_cast<DWORD>(LOG_ERROR));
    // One question for each of the two categories: the failed one was not asked again.
    EXPECT_EQ(fake_diag::CallCount(Call::QueryLevel), 2);
}

TEST_F(DiagSink, AChangeEventFromTheServersThreadUpdatesLevelWordsObjectsAlreadyHold)
{
    Configure(EmitterA(), LOG_ERROR, 0);
    Start();
    FeatureObject object;
    EXPECT_EQ(object._getFeatureFlag(), static_cast<DWORD>(LOG_ERROR));
    // Taken after the object has its level, so that the later comparison counts only the questions
    // that the change event causes.
    const LONG questions = fake_diag::CallCount(Call::QueryLevel);

    fake_diag::SetLevel(kApplication, u"Feature", LOG_ERROR | LOG_WARNING | LOG_INFO);
    ChangeConfiguration();
    // Error, warning and info together make 7. The object was not touched in between, so it must
    // be reading a level word that the event's refresh changed in place.
    EXPECT_EQ(object._getFeatureFlag(), 7u);
    EXPECT_EQ(fake_diag::CallCount(Call::QueryLevel), questions);  // no new initialisation
    LOG_INFO_OF(&object, u"now on");
    ASSERT_EQ(EntriesOf(u"J82Test.Feature").size(), 1u);
}

TEST_F(DiagSink, ANewEmitterPathUnloadsTheOldLibraryAfterTheEntriesInIt)
{
    Configure(EmitterA(), LOG_ERROR, 0);
    Start();
    FeatureObject object;
    LOG_ERROR_OF(&object, u"first");
    EXPECT_EQ(fake_emitters::LoadedCount(u"A"), 1);

    // An entry stays inside emitter A while the server names emitter B.
    fake_emitters::HoldEmits(true);
    // The held entry blocks the thread that logs it, so it needs a thread other than the one that
    // later releases it.
    std::thread logger([&] { LOG_ERROR_OF(&object, u"held"); });
    // The entry must be inside emitter A before the path changes; otherwise it could reach emitter
    // B and the order checked below would not hold.
    ASSERT_TRUE(fake_emitters::WaitForHeldEmit(30000));
    fake_diag::SetEmitterPath(kCompany, kApplication, EmitterB());
    fake_diag::FireConfigChanged();
    // Gives the event's thread time to reach the change of library while the entry is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(fake_emitters::LoadedCount(u"A"), 1);  // not while the entry is inside
    fake_emitters::HoldEmits(false);
    logger.join();
    // The old library goes away through the event's handling, so the counts are read only after
    // that has finished.
    fake_diag::WaitForEvents();
    EXPECT_EQ(fake_emitters::LoadedCount(u"A"), 0);
    EXPECT_EQ(fake_emitters::LoadedCount(u"B"), 1);

    LOG_ERROR_OF(&object, u"second");
    const std::vector<EmittedEntry> entries = EntriesOf(u"J82Test.Feature");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].emitter + u":" + entries[0].message, u"A:first");
    EXPECT_EQ(entries[1].emitter + u":" + entries[1].message, u"A:held");
    // The held entry belongs to A because it had entered A before the change; only the entry
    // logged after the change goes to B.
    EXPECT_EQ(entries[2].emitter + u":" + entries[2].message, u"B:second");
}

TEST_F(DiagSink, ALibraryWithoutEmitDropsEntriesButLevelsStillWork)
{
    Configure(BuiltModule(fake_emitters::kNoEmit), LOG_ERROR, 0);
    Start();
    // An unusable emitter does not keep the sink from being published, because the levels come
    // from the server and not from the library.
    ASSERT_NE(GetLogObjectHolder()->Get(), nullptr);
    FeatureObject object;
    EXPECT_EQ(object._getFeatureFlag(), static_cast<DWORD>(LOG_ERROR));
    LOG_ERROR_OF(&object, u"dropped");
    EXPECT_TRUE(fake_emitters::Entries().empty());
    EXPECT_EQ(fake_emitters::LoadedCount(u"NoEmit"), 0);  // loaded, found wanting, unloaded
}

TEST_F(DiagSink, AnEmitterPathThatDoesNotLoadIsTriedAgainAtTheNextRefresh)
{
    const std::u16string windowsPath = u"C:\\Program Files\\Lumexa\\Diagnostics\\LumEmit.dll";
    Configure(windowsPath, LOG_ERROR, 0);
    Start();
    FeatureObject object;
    LOG_ERROR_OF(&object, u"before");
    EXPECT_TRUE(fake_emitters::Entries().empty());

    // The server still names LumEmit.dll while the file put in place is LumEmit.so, so loading has
    // to map the one extension to the other.
    CopyModuleTo(fake_emitters::kEmitterA, u"C:\\Program Files\\Lumexa\\Diagnostics\\LumEmit.so");
    // The path is the same as at the start. A refresh that skipped loading because the path had
    // not changed would never pick up the library.
    ChangeConfiguration();
    LOG_ERROR_OF(&object, u"after");
    const std::vector<EmittedEntry> entries = EntriesOf(u"J82Test.Feature");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].message, u"after");
}

TEST_F(DiagSink, AFailingRefreshLeavesAPublishedSinkThatTheNextEventCompletes)
{
    Configure(EmitterA(), LOG_ERROR, 0);
    // Fails only the first request, which belongs to the refresh at the start; the one made for
    // the later event succeeds.
    fake_diag::FailCall(Call::GetCategories, E_FAIL, 1);
    Start();
    ASSERT_NE(GetLogObjectHolder()->Get(), nullptr);
    FeatureObject object;
    LOG_ERROR_OF(&object, u"no emitter yet");
    EXPECT_TRUE(fake_emitters::Entries().empty());
    ChangeConfiguration();
    LOG_ERROR_OF(&object, u"emitted");
    EXPECT_EQ(EntriesOf(u"J82Test.Feature").size(), 1u);
}

TEST_F(DiagSink, ARestartMakesANewConnectionAndKeepsTheCategoryMap)
{
    Configure(EmitterA(), 7, 0);
    Start();
    FeatureObject object;
    EXPECT_EQ(object._getFeatureFlag(), 7u);
    CLogInterface* first = GetLogObjectHolder()->Get();
    // Kept as an address: objects hold pointers to level words, so a restart must reuse this very
    // word and not create a new one for the same category.
    LogLevelWord* word = CLogInterface::LookupCategoryLevel(u"Feature");

    StopDiagSink();
    EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
    EXPECT_EQ(object.GetLogObject(), nullptr);
    EXPECT_TRUE(ServerLetGo());
    EXPECT_EQ(fake_emitters::LoadedCount(u"A"), 0);  // the stopped sink let go of it
    // Late callers of the stopped sink are harmless: it drops entries and
    // changes no level word.
    first->EmitEntry(LOG_ERROR, 1, 2, u"t", u"Feature", u"to an inert sink");
    EXPECT_TRUE(fake_emitters::Entries().empty());
    EXPECT_EQ(first->GetLevel(u"Feature"), word);
    EXPECT_EQ(word->load(), 7u);

    // Changed while no sink is connected, so only the next start can bring the new level into the
    // word.
    fake_diag::SetLevel(kApplication, u"Feature", LOG_ERROR);
    Start();
    EXPECT_NE(GetLogObjectHolder()->Get(), nullptr);
    EXPECT_EQ(CLogInterface::LookupCategoryLevel(u"Feature"), word);
    EXPECT_EQ(object._getFeatureFlag(), static_cast<DWORD>(LOG_ERROR));
    LOG_ERROR_OF(&object, u"again");
    EXPECT_EQ(EntriesOf(u"J82Test.Feature").size(), 1u);
    // One call for each start, which shows that the second start connected anew.
    EXPECT_EQ(fake_diag::CallCount(Call::SetCompany), 2);
    const auto known = CLogInterface::GetKnownCategories();
    // The category was met in both runs but must be in the map only once.
    EXPECT_EQ(std::count(known.begin(), known.end(), u"Feature"), 1);
}

TEST_F(DiagSink, ChangeEventsFiredWhileTheSinkStopsAreSafe)
{
    Configure(EmitterA(), LOG_ERROR, 0);
    FeatureObject object;
    for (int round = 0; round < 5; ++round) {
        Start();
        ASSERT_NE(GetLogObjectHolder()->Get(), nullptr);
        std::atomic<bool> done{false};
        // Logs without pause through the stop, so entries race with the shutdown as well as the
        // events do.
        std::thread logger([&] {
            while (!done.load()) LOG_ERROR_OF(&object, u"busy");
        });
        fake_diag::FireConfigChanged(200);
        // Sleeps 0 to 4 ms depending on the round, so that the stop meets the events at different
        // points.
        std::this_thread::sleep_for(std::chrono::milliseconds(round));
        StopDiagSink();
        done = true;
        // The logger refers to `done`, which is local to this round, so it must be joined before
        // the round ends.
        logger.join();
        // No event may run on into the next round, where it would meet a new sink.
        fake_diag::WaitForEvents();
        EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
        EXPECT_TRUE(Eventually([this] { return ServerLetGo(); }));
    }
}

TEST_F(DiagSink, AStopThatTimesOutLeavesTheThreadToEndByItself)
{
    Configure(EmitterA(), LOG_ERROR, 0);
    Start();
    ASSERT_NE(GetLogObjectHolder()->Get(), nullptr);
    // Holds the sink's thread in its last steps, so that the stop has to run into its timeout.
    fake_diag::BlockCall(Call::Unadvise);
    {
        ScopedTimeScale fast(0.01);  // the 10000 ms join lasts 100 ms
        const auto before = std::chrono::steady_clock::now();
        StopDiagSink();
        // Five seconds leaves slack over the shortened 100 ms on a slow machine, yet a full 10000
        // ms wait would still fail.
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    }
    EXPECT_TRUE(fake_diag::WaitUntilBlocked(Call::Unadvise, 1000));
    EXPECT_EQ(DiagSinkThreadsRunning(), 1);
    // The sink is withdrawn even though its thread has not ended, so the entry logged next is
    // dropped.
    EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
    FeatureObject object;
    LOG_ERROR_OF(&object, u"not while stopped");

    fake_diag::UnblockCalls();
    EXPECT_TRUE(Eventually([] { return DiagSinkThreadsRunning() == 0; }));
    EXPECT_TRUE(ServerLetGo());
    EXPECT_TRUE(fake_emitters::Entries().empty());

    Start();  // and the module can start again
    LOG_ERROR_OF(&object, u"again");
    EXPECT_EQ(EntriesOf(u"J82Test.Feature").size(), 1u);
}

TEST_F(DiagSink, AServerThatHangsAtStartHoldsUpTheStartForAtMostTheWait)
{
    Configure(EmitterA(), LOG_ERROR, 0);
    // The company is set before the sink is published, so a server that hangs here holds back
    // publishing too.
    fake_diag::BlockCall(Call::SetCompany);
    {
        ScopedTimeScale fast(0.01);
        const auto before = std::chrono::steady_clock::now();
        Start();
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    }
    EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
    EXPECT_EQ(DiagSinkThreadsRunning(), 1);
    // The thread goes on alone and publishes once the server answers.
    fake_diag::UnblockCalls();
    EXPECT_TRUE(Eventually([] { return GetLogObjectHolder()->Get() != nullptr; }));
    FeatureObject object;
    LOG_ERROR_OF(&object, u"late");
    EXPECT_EQ(EntriesOf(u"J82Test.Feature").size(), 1u);
}

TEST_F(DiagSink, AStopWhileTheServerStillHangsAtStartNeverPublishes)
{
    Configure(EmitterA(), LOG_ERROR, 0);
    fake_diag::BlockCall(Call::SetCompany);
    {
        ScopedTimeScale fast(0.01);
        Start();
        StopDiagSink();
    }
    EXPECT_EQ(DiagSinkThreadsRunning(), 1);
    fake_diag::UnblockCalls();
    // The holder is checked only after the thread has ended; any earlier, a null pointer could
    // just mean that the thread had not got round to publishing.
    EXPECT_TRUE(Eventually([] { return DiagSinkThreadsRunning() == 0; }));
    EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
    EXPECT_TRUE(ServerLetGo());
}

TEST_F(DiagSink, ComThatCannotStartOnTheThreadLeavesLoggingOff)
{
    Configure(EmitterA(), LOG_ERROR, 0);
    platform::InjectFailure(platform::FailurePoint::CoInitializeEx, static_cast<DWORD>(E_OUTOFMEMORY), 1);
    Start();
    platform::ClearInjectedFailures();
    EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
    // The thread gives up before it asks for the server at all.
    EXPECT_EQ(fake_diag::CallCount(Call::CreateInstance), 0);
}

// Runs `outer` on a thread of its own whose message-pumping waits run
// `nested` once, inside the wait, as a server's pumping wait runs the next
// client's open inside the first one's. Whether the outer call returned in
// time (else the thread is left hanging) and whether the nested one ran.
struct NestedRun {
    bool returned = false;
    bool nestedRan = false;
};

// Shared by the outer call's thread and the waiting test. `ran` is atomic because the test reads
// it, perhaps after giving up; `running` is touched only on the outer call's thread.
struct NestedCall {
    std::function<void()> call;
    std::atomic<bool> ran{false};
    bool running = false;
};

void RunNestedOnce(void* context)
{
    auto* nested = static_cast<NestedCall*>(context);
    // The nested call may itself wait and pump, which leads back here: `running` stops that
    // recursion, and `ran` stops a repeat on later passes of the outer wait.
    if (nested->running || nested->ran.load()) return;
    nested->running = true;
    nested->call();
    nested->ran.store(true);
}

NestedRun RunWithCallInsideTheWait(const std::function<void()>& outer, const std::function<void()>& nested)
{
    // The promise and the call are shared with the detached thread, since this function may time
    // out and return while that thread still uses them.
    auto done = std::make_shared<std::promise<void>>();
    auto call = std::make_shared<NestedCall>();
    call->call = nested;
    std::future<void> returned = done->get_future();
    std::thread([outer, done, call] {
        platform::windows::SetThreadForeignEventPump(&RunNestedOnce, call.get());
        outer();
        platform::windows::SetThreadForeignEventPump(nullptr, nullptr);
        done->set_value();
    }).detach();
    NestedRun run;
    run.returned = returned.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    run.nestedRan = call->ran.load();
    return run;
}

TEST_F(DiagSink, AStartInsideAStartsWaitReturnsAndTheOuterStartPublishes)
{
    Configure(EmitterA(), LOG_ERROR, 0);
    fake_diag::BlockCall(Call::SetCompany);  // the start waits until the server answers
    std::thread unblock([] {
        fake_diag::WaitUntilBlocked(Call::SetCompany, 10000);
        // Gives the outer start time to run the nested one inside its wait before the server
        // answers.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fake_diag::UnblockCalls();
    });
    const NestedRun run = RunWithCallInsideTheWait([] { Start(); }, [] { Start(); });
    unblock.join();
    ASSERT_TRUE(run.returned) << "the start deadlocked on the start inside its wait";
    EXPECT_TRUE(run.nestedRan);
    // Two starts leave one thread: the nested one did not add a second sink.
    EXPECT_EQ(DiagSinkThreadsRunning(), 1);
    EXPECT_TRUE(Eventually([] { return GetLogObjectHolder()->Get() != nullptr; }));
}

TEST_F(DiagSink, StartsAndStopsInsideAStopsWaitLeaveOneRunningSinkOrNone)
{
    Configure(EmitterA(), LOG_ERROR, 0);
    struct Case {
        const char* what;
        std::function<void()> nested;
        bool publishedAfter;
    };
    const Case cases[] = {
        {"a start: a new sink runs", [] { Start(); }, true},
        {"a stop: nothing more to stop", [] { StopDiagSink(); }, false},
        {"a stop and a start",
         [] {
             StopDiagSink();
             Start();
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        ASSERT_NE(GetLogObjectHolder()->Get(), nullptr);
        // Without this the stopped thread could end at once, and the outer stop might return
        // before the nested call had a chance to run.
        fake_diag::BlockCall(Call::Unadvise);  // the stopped thread hangs at its end
        NestedRun run;
        {
            ScopedTimeScale fast(0.01);  // the 10000 ms join lasts 100 ms
            run = RunWithCallInsideTheWait([] { StopDiagSink(); }, c.nested);
        }
        ASSERT_TRUE(run.returned) << "the stop deadlocked on the call inside its wait";
        EXPECT_TRUE(run.nestedRan);
        fake_diag::UnblockCalls();
        if (c.publishedAfter) {
            EXPECT_NE(GetLogObjectHolder()->Get(), nullptr);
        } else {
            EXPECT_TRUE(Eventually([] { return GetLogObjectHolder()->Get() == nullptr; }));
        }
        // Ends the sink a nested start left running; where none is left, a further stop does
        // nothing.
        StopDiagSink();
        EXPECT_TRUE(Eventually([] { return DiagSinkThreadsRunning() == 0; }));
        EXPECT_EQ(GetLogObjectHolder()->Get(), nullptr);
    }
}

}  // namespace
}  // namespace j82test
