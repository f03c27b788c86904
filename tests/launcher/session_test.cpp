// The TWAIN session against the scripted data source: loading, opening,
// the state walk, enabling and closing.
#include <gtest/gtest.h>

#include <thread>

#include "launcher/twain_session_map.h"
#include "launcher/twain_wrap.h"
#include "platform/sync/messages.h"
#include "platform/sync/waits.h"
#include "tests/launcher/fake_source_fixture.h"

namespace {

using launchertest::FakeSourceTest;

// Drives a TWAIN session against a source whose answers each test scripts beforehand, then
// compares the session's state, event and last message with the trace of calls the source
// recorded. The source speaks back through TwainDsmEntry, which finds the session by the id in the
// destination identity, so a session must be in the map before its source is enabled. States climb
// from 2 (manager closed) over 3 (manager open), 4 (source open) and 5 (enabled) to 6 (page ready)
// and 7 (transferring). Closing has to walk the same way back, and calls made in the wrong state
// are refused.
class TwainSessionTest : public FakeSourceTest {};

TEST_F(TwainSessionTest, OpensTheSourceAndWalksItsStatesToTheTransferAndBack)
{
    CTWAINSession session;
    EXPECT_EQ(session.State(), 2);
    ASSERT_NE(session.Event(), nullptr);
    // The entry has to stand before EnableDS: this source reports transfer-ready while that call
    // is still running, and without an entry the report would find no session to signal.
    const launchertest::ScopedMapEntry entry(1, &session);
    Open(session);
    EXPECT_TRUE(Script().entryPointsGiven);
    EXPECT_EQ(Script().entryPoints.Size, sizeof(TW_ENTRYPOINT));
    // With 4-byte pointers the structure is a 4-byte Size and five function pointers: 4 + 5 * 4 =
    // 24 bytes.
    if constexpr (sizeof(void*) == 4) {
        EXPECT_EQ(Script().entryPoints.Size, 24u);
    }
    EXPECT_EQ(session.SourceIdentity().Id, 7u);
    EXPECT_EQ(session.Units(), TWUN_INCHES);
    // The open asked for no indicators, native transfers and inches.
    EXPECT_EQ(TraceOf("set"),
              (std::vector<std::string>{"set 100B BOOL ONE 0", "set 0103 UINT16 ONE 0", "set 0102 UINT16 ONE 0"}));

    HANDLE event = nullptr;
    ASSERT_EQ(session.EnableDS(&event), 0u);
    EXPECT_EQ(event, session.Event());
    EXPECT_EQ(TraceOf("enable"), std::vector<std::string>{"enable ui 0 modal 0"});
    // The source said transfer-ready through the manager at once.
    EXPECT_EQ(session.State(), 6);
    EXPECT_EQ(session.LastMessage(), MSG_XFERREADY);
    // A timeout of 0 only polls, so the event must already be signalled when EnableDS returns.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

    // Starts as true so that the false below can only come from EndXfer. With no further page
    // pending the session drops from state 6 to 5.
    bool pending = true;
    EXPECT_EQ(session.EndXfer(&pending, nullptr), 0u);
    EXPECT_FALSE(pending);
    EXPECT_EQ(session.State(), 5);
    EXPECT_EQ(session.DisableDS(), 0u);
    EXPECT_EQ(session.State(), 4);
    EXPECT_EQ(session.CloseDS(), 0u);
    EXPECT_EQ(session.State(), 3);
    EXPECT_EQ(session.CloseDSM(), 0u);
    EXPECT_EQ(session.State(), 2);
    // One entry for the whole walk: CloseDS closes the source, and CloseDSM after it does not
    // close it again.
    EXPECT_EQ(TraceOf("close"), std::vector<std::string>{"close"});
}

// A source closed from the state it had reached: the triplets that step it
// down to state 4 come first, each in a state that allows it.
struct CloseCase {
    const char* name;
    int state;  // 5 enabled, 6 transfer ready, 7 transferring
    // The triplets expected before the final "close", in the order the source must see them.
    std::vector<std::string> steps;
    // GoogleTest finds this by its name and prints the case's name in messages instead of the raw
    // bytes of the structure.
    friend void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }
};

class CloseFromStateTest : public FakeSourceTest, public testing::WithParamInterface<CloseCase> {};

TEST_P(CloseFromStateTest, StepsTheSourceDownBeforeClosingIt)
{
    const CloseCase& c = GetParam();
    // An enabled source that never announces a page stays in state 5; one that announces at once
    // is in state 6 when EnableDS returns.
    Script().enable = c.state == 5 ? EnableOutcome::Never : EnableOutcome::XferReadyAtOnce;
    // Two pages: after the first transfer's end the second is pending.
    FakePage page;
    page.width = 4;
    page.length = 4;
    // 64 bytes against the 32-byte buffer below: one transfer takes half the page.
    page.data.assign(64, 0x11);
    Script().pages = {page, page};
    CTWAINSession session;
    const launchertest::ScopedMapEntry entry(1, &session);
    Open(session);
    ASSERT_EQ(session.EnableDS(nullptr), 0u);
    if (c.state == 7) {
        std::vector<unsigned char> buffer(32);
        TW_IMAGEMEMXFER transfer{};
        // The memory belongs to the caller, and TheMem is a plain pointer rather than a handle.
        transfer.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
        transfer.Memory.Length = 32;
        transfer.Memory.TheMem = buffer.data();
        // The first memory transfer is what moves the session from state 6 to 7.
        ASSERT_EQ(session.ImageMemXfer(&transfer), 0u);
    }
    ASSERT_EQ(session.State(), c.state);

    // Drops the entries of opening, enabling and transferring, so that the whole trace can be
    // compared with what CloseDS alone causes.
    Script().trace.clear();
    EXPECT_EQ(session.CloseDS(), 0u);
    EXPECT_EQ(session.State(), 3);
    std::vector<std::string> expected = c.steps;
    expected.push_back("close");
    EXPECT_EQ(Script().trace, expected);
    // The fixture's check: the source saw no triplet out of its state.
}

// Each higher state adds one step in front. From 7, "endxfer" ends the first page and leaves the
// second pending in state 6, "resetxfer" discards that one and reaches 5, "disable" reaches 4, and
// only then may the source be closed.
INSTANTIATE_TEST_SUITE_P(States, CloseFromStateTest,
                         testing::Values(CloseCase{"Enabled", 5, {"disable"}},
                                         CloseCase{"TransferReady", 6, {"resetxfer", "disable"}},
                                         CloseCase{"Transferring", 7, {"endxfer", "resetxfer", "disable"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TwainSessionTest, OperationsOutsideTheirStatesAnswerSequenceErrorWithoutCallingTheSource)
{
    CTWAINSession session;
    // Opening a source needs the manager open first, so in state 2 even a valid path is refused.
    EXPECT_EQ(session.OpenDS(Path()), kTwainSequenceError);  // state 2
    ASSERT_EQ(session.OpenDSM(), 0u);
    EXPECT_EQ(session.EnableDS(nullptr), kTwainSequenceError);
    EXPECT_EQ(session.SetCapability(CAP_INDICATORS, TWTY_BOOL, CTwainNumber(0)), kTwainSequenceError);
    EXPECT_EQ(session.DisableDS(), kTwainSequenceError);
    EXPECT_EQ(session.CloseDS(), kTwainSequenceError);
    // Nothing in the trace shows that the session itself refused the calls and did not pass them
    // on for the source to refuse.
    EXPECT_TRUE(Script().trace.empty());
    ASSERT_EQ(session.OpenDS(Path()), 0u);
    // A second open in state 4 answers success before the path matters, so even a null path does
    // no harm.
    EXPECT_EQ(session.OpenDS(nullptr), 0u);  // already open
    // The null check comes before the state check: state 4 does not allow a transfer either, yet
    // the answer is the bad value and not the sequence error that the valid structure gets below.
    EXPECT_EQ(session.ImageMemXfer(nullptr), kTwainBadValue);
    TW_IMAGEMEMXFER transfer{};
    EXPECT_EQ(session.ImageMemXfer(&transfer), kTwainSequenceError);
    session.CloseDS();
}

struct EnableCase {
    const char* name;
    EnableOutcome outcome;
    TwainResult result;
    int state;
    bool signalled;
    TW_UINT16 lastMessage;
    // What the source's status names after a failed enable. The cases leave it at the default
    // except the one that tests a failure with no condition.
    TW_UINT16 condition = TWCC_OPERATIONERROR;
};

class EnableOutcomeTest : public FakeSourceTest, public testing::WithParamInterface<EnableCase> {};

TEST_P(EnableOutcomeTest, LeavesTheStateTheEventAndTheMessageAsTheSourceAnswered)
{
    const EnableCase& c = GetParam();
    Script().enable = c.outcome;
    Script().enableCondition = c.condition;
    CTWAINSession session;
    const launchertest::ScopedMapEntry entry(1, &session);
    Open(session);
    HANDLE event = nullptr;
    EXPECT_EQ(session.EnableDS(&event), c.result);
    EXPECT_EQ(session.State(), c.state);
    // Turned into a bool, so that one line covers both the cases that signal and those that must
    // not.
    EXPECT_EQ(WaitForSingleObject(session.Event(), 0) == WAIT_OBJECT_0, c.signalled);
    EXPECT_EQ(session.LastMessage(), c.lastMessage);
    session.CloseDS();
}

// CloseRequest and Never both end in state 5 and differ only in the event and the message. Cancel
// and the failures fall back to state 4 and leave the event unsignalled, so a caller must look at
// the result before it waits on the event.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, EnableOutcomeTest,
    testing::Values(
        EnableCase{"XferReadyAtOnce", EnableOutcome::XferReadyAtOnce, 0, 6, true, MSG_XFERREADY},
        EnableCase{"CloseRequest", EnableOutcome::CloseRequest, 0, 5, true, MSG_CLOSEDSREQ},
        EnableCase{"Never", EnableOutcome::Never, 0, 5, false, 0},
        EnableCase{"Cancel", EnableOutcome::Cancel, TWRC_CANCEL, 4, false, 0},
        EnableCase{"Failure", EnableOutcome::Failure, MakeTwainResult(TWRC_FAILURE, TWCC_OPERATIONERROR), 4, false, 0},
        // A failure whose status names no condition stays a failure.
        EnableCase{"FailureWithoutCondition", EnableOutcome::Failure, TWRC_FAILURE, 4, false, 0, TWCC_SUCCESS}),
    [](const testing::TestParamInfo<EnableCase>& info) { return std::string(info.param.name); });

TEST_F(TwainSessionTest, TransferReadyPostedAsAWindowMessageArrivesThroughProcessEvent)
{
    Script().enable = EnableOutcome::XferReadyPosted;
    MSG none{};
    // Windows gives a thread its message queue with the first message call it makes. Peeking here
    // makes sure the queue exists before the source posts to this thread.
    PeekMessageW(&none, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
    CTWAINSession session;
    const launchertest::ScopedMapEntry entry(1, &session);
    Open(session);
    ASSERT_EQ(session.EnableDS(nullptr), 0u);
    // The announcement still sits in the queue, so the session knows nothing of it yet: state 5
    // and no signal.
    EXPECT_EQ(session.State(), 5);
    EXPECT_EQ(WaitForSingleObject(session.Event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    MSG other{};
    // 0x0400 is WM_USER, so this is an application message that the source does not claim.
    // ProcessEvent must hand it back as not the source's.
    other.message = 0x0400 + 1;
    TW_UINT16 message = 0;
    EXPECT_EQ(session.ProcessEvent(&other, &message), TW_UINT32{TWRC_NOTDSEVENT});

    MSG posted{};
    ASSERT_TRUE(PeekMessageW(&posted, nullptr, 0, 0, PM_REMOVE));
    // ProcessEvent offers the message to the source. The transfer-ready that comes out has the
    // same effect as one made through the manager: state 6 and a signalled event.
    EXPECT_EQ(session.ProcessEvent(&posted, &message), TW_UINT32{TWRC_DSEVENT});
    EXPECT_EQ(message, MSG_XFERREADY);
    EXPECT_EQ(session.State(), 6);
    EXPECT_EQ(WaitForSingleObject(session.Event(), 0), WAIT_OBJECT_0);
    session.CloseDS();
}

TEST_F(TwainSessionTest, ManagerCallsForUnknownSessionsOrOtherDataAnswerWithoutSignalling)
{
    CTWAINSession session;
    const launchertest::ScopedMapEntry entry(3, &session);
    TW_IDENTITY source{};
    TW_IDENTITY unknown{};
    // The map holds only id 3, so this destination names no session.
    unknown.Id = 9;
    // An unknown destination is still answered with success, while a missing origin in the next
    // call is a failure.
    EXPECT_EQ(TwainDsmEntry(&source, &unknown, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(TwainDsmEntry(nullptr, &unknown, DG_CONTROL, DAT_NULL, MSG_XFERREADY, nullptr), TWRC_FAILURE);
    TW_IDENTITY known{};
    known.Id = 3;
    // The session is known here, but a status request is not among the data the manager entry
    // serves.
    EXPECT_EQ(TwainDsmEntry(&source, &known, DG_CONTROL, DAT_STATUS, MSG_GET, nullptr), TWRC_FAILURE);
    // Checked after all three calls: none of them may have reached the session with id 3.
    EXPECT_EQ(WaitForSingleObject(session.Event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // The second way to announce something: the message travels inside the callback structure, and
    // the triplet's own message is only MSG_INVOKE_CALLBACK.
    TW_CALLBACK callback{};
    callback.Message = MSG_CLOSEDSREQ;
    EXPECT_EQ(TwainDsmEntry(&source, &known, DG_CONTROL, DAT_CALLBACK, MSG_INVOKE_CALLBACK, &callback), TWRC_SUCCESS);
    EXPECT_EQ(session.LastMessage(), MSG_CLOSEDSREQ);
    EXPECT_EQ(WaitForSingleObject(session.Event(), 0), WAIT_OBJECT_0);
}

struct LoadCase {
    const char* name;
    // File name of the library to load, completed to a path by BuiltFile.
    const char* file;
    TW_UINT32 identityId;
    bool identityFails;
    bool entryPointFails;
};

class SourceLoadFailureTest : public FakeSourceTest, public testing::WithParamInterface<LoadCase> {};

// Every failure here comes before the source is opened, so the trace holds no "open" and the
// session stays in state 3, with the manager still open.
TEST_P(SourceLoadFailureTest, LeavesTheSessionInState3WithSequenceError)
{
    const LoadCase& c = GetParam();
    Script().identityId = c.identityId;
    Script().identityFails = c.identityFails;
    Script().entryPointFails = c.entryPointFails;
    CTWAINSession session;
    ASSERT_EQ(session.OpenDSM(), 0u);
    const std::u16string path = launchertest::BuiltFile(c.file);
    EXPECT_EQ(session.OpenDS(path.c_str()), kTwainSequenceError);
    EXPECT_EQ(session.State(), 3);
    EXPECT_TRUE(TraceOf("open").empty());
}

// In the order of loading: the first two cases fail at the library or its entry function, the next
// two at the identity, the last when the entry points are handed over. An identity that is
// answered but has id 0 counts as a failure too.
INSTANTIATE_TEST_SUITE_P(Sources, SourceLoadFailureTest,
                         testing::Values(LoadCase{"NoDsEntry", "FakeTwainSourceNoEntry.so", 7, false, false},
                                         LoadCase{"NoFile", "NoSuchSource.so", 7, false, false},
                                         LoadCase{"IdentityIdZero", "FakeTwainSource.so", 0, false, false},
                                         LoadCase{"IdentityRefused", "FakeTwainSource.so", 7, true, false},
                                         LoadCase{"EntryPointsRefused", "FakeTwainSource.so", 7, false, true}),
                         [](const testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.name); });

TEST_F(TwainSessionTest, ASourceWithoutTheVersion2FlagGetsNoEntryPoints)
{
    // Entry points are handed only to a source that declares the version 2 flag; without it the
    // open still succeeds.
    Script().ds2 = false;
    CTWAINSession session;
    Open(session);
    EXPECT_FALSE(Script().entryPointsGiven);
    session.CloseDS();
}

TEST_F(TwainSessionTest, AFailedOpenCarriesTheSourcesConditionAndUnloadsIt)
{
    Script().openCondition = TWCC_MAXCONNECTIONS;
    CTWAINSession session;
    ASSERT_EQ(session.OpenDSM(), 0u);
    // The condition is packed into the result beside the return code, so the caller can tell a
    // busy source from other failures.
    EXPECT_EQ(session.OpenDS(Path()), MakeTwainResult(TWRC_FAILURE, TWCC_MAXCONNECTIONS));
    EXPECT_EQ(session.State(), 3);
}

TEST_F(TwainSessionTest, IndicatorsThatReadBackDifferentlyCloseTheSource)
{
    // Opening switches the indicators off and then reads the value back. A source that accepts the
    // set but reports another value cannot be relied on to stay silent.
    Script().caps[CAP_INDICATORS] = FakeCapability{TWTY_BOOL};
    Script().caps[CAP_INDICATORS].readBackDiffers = true;
    CTWAINSession session;
    ASSERT_EQ(session.OpenDSM(), 0u);
    EXPECT_EQ(session.OpenDS(Path()), kTwainBummer);
    EXPECT_EQ(session.State(), 3);
    // The source was already open when the check failed, so OpenDS has to close it itself before
    // it returns.
    EXPECT_EQ(TraceOf("close"), std::vector<std::string>{"close"});
}

TEST_F(TwainSessionTest, ASourceWithoutIndicatorsIsAccepted)
{
    // A missing capability is tolerated, unlike one that accepts a value and reports another.
    Script().caps[CAP_INDICATORS].setFailure = TWCC_CAPUNSUPPORTED;
    CTWAINSession session;
    Open(session);
    session.CloseDS();
}

TEST_F(TwainSessionTest, ASourceThatRefusesInchesIsOpenedInTheFirstOtherUnitItOffers)
{
    // Inches are missing and pixels come first, but pixels give no physical length, so the session
    // passes over them and takes centimetres.
    FakeCapability units{TWTY_UINT16, TWON_ENUMERATION, {TWUN_PIXELS, TWUN_CENTIMETERS}};
    units.accepted = {TWUN_PIXELS, TWUN_CENTIMETERS};
    Script().caps[ICAP_UNITS] = units;
    CTWAINSession session;
    Open(session);
    EXPECT_EQ(session.Units(), TWUN_CENTIMETERS);

    // Resolutions come back per inch: 118.11 dots per centimetre are 300.
    FakeCapability resolution{TWTY_FIX32, TWON_ONEVALUE, {launchertest::Fix(118.11)}};
    Script().caps[ICAP_XRESOLUTION] = resolution;
    TW_UINT16 type = 0;
    CTwainNumber value;
    ASSERT_EQ(session.GetCapability(ICAP_XRESOLUTION, &type, &value), 0u);
    EXPECT_EQ(type, TWTY_FIX32);
    // 118.11 * 2.54 is 299.9994, so the expected 300 also shows that the value is rounded and not
    // cut off.
    EXPECT_EQ(value.ToLong(), 300);
    // Lengths too: 21.59 cm are 8.5 inches, and set back in centimetres.
    Script().caps[ICAP_PHYSICALWIDTH] = FakeCapability{TWTY_FIX32, TWON_ONEVALUE, {launchertest::Fix(21.59)}};
    ASSERT_EQ(session.GetCapability(ICAP_PHYSICALWIDTH, &type, &value), 0u);
    // 21.59 / 2.54 = 8.5; the tolerance allows for the 1/65536 steps of a FIX32.
    EXPECT_NEAR(value.ToDouble(), 8.5, 0.001);
    // The caller goes on thinking in inches: 2 inches become 2 * 2.54 = 5.08 in what the source
    // receives.
    ASSERT_EQ(session.SetCapability(ICAP_MINIMUMWIDTH, TWTY_FIX32, CTwainNumber::Fixed(2)), 0u);
    EXPECT_EQ(TraceOf("set 1131"), std::vector<std::string>{"set 1131 FIX32 ONE 5.0800"});
    session.CloseDS();
}

TEST_F(TwainSessionTest, ASourceThatOffersOnlyPixelsIsNotOpened)
{
    FakeCapability units{TWTY_UINT16, TWON_ENUMERATION, {TWUN_PIXELS}};
    units.accepted = {TWUN_PIXELS};
    Script().caps[ICAP_UNITS] = units;
    CTWAINSession session;
    ASSERT_EQ(session.OpenDSM(), 0u);
    // With no unit that can be converted to inches, the open fails and the session is back in
    // state 3.
    EXPECT_NE(session.OpenDS(Path()), 0u);
    EXPECT_EQ(session.State(), 3);
}

TEST_F(TwainSessionTest, ASourceThatThrowsAnswersBummerAndAFailedEnableRestoresState4)
{
    CTWAINSession session;
    Open(session);
    // Set after the open, for a capability that is then read and written. The exception must end
    // inside the session, as a result code, and leave it usable in state 4.
    Script().caps[ICAP_BRIGHTNESS].throwOnAccess = true;
    TW_UINT16 type = 0;
    CTwainNumber value;
    EXPECT_EQ(session.GetCapability(ICAP_BRIGHTNESS, &type, &value), kTwainBummer);
    EXPECT_EQ(session.SetCapability(ICAP_BRIGHTNESS, TWTY_FIX32, CTwainNumber(0)), kTwainBummer);
    EXPECT_EQ(session.State(), 4);
    session.CloseDS();
}

// Two adapter objects on two apartment threads, each with its session in
// the shared map: each session gets its own id and only its own signal.
TEST_F(TwainSessionTest, TwoWrappersOnTwoThreadsShareTheSessionMap)
{
    // The source announces nothing by itself, so a signalled event below can only come from the
    // manager call made here.
    Script().enable = EnableOutcome::Never;
    CTWAINwrapOver first;
    CTWAINwrapOver second;
    // Both start as failures, so a thread that never stored its result would be noticed. Joining
    // before the asserts makes the reads of both variables well ordered.
    _AKSTATUS firstStatus = AKHARDWARE_STATUS_FAIL;
    _AKSTATUS secondStatus = AKHARDWARE_STATUS_FAIL;
    std::thread a([&] { firstStatus = first.Initialize(nullptr, Path()); });
    std::thread b([&] { secondStatus = second.Initialize(nullptr, Path()); });
    a.join();
    b.join();
    ASSERT_EQ(firstStatus, AKHARDWARE_STATUS_OK);
    ASSERT_EQ(secondStatus, AKHARDWARE_STATUS_OK);
    EXPECT_NE(first.SessionId(), second.SessionId());
    EXPECT_EQ(TwainSessionMap::Count(), 2u);

    TW_IDENTITY source{};
    TW_IDENTITY destination{};
    // The destination's id alone picks the session to signal.
    destination.Id = second.SessionId();
    // The call comes from a third thread that opened neither session, so the lookup must work
    // across threads.
    std::thread c([&] { TwainDsmEntry(&source, &destination, DG_CONTROL, DAT_NULL, MSG_CLOSEDSREQ, nullptr); });
    c.join();
    EXPECT_EQ(WaitForSingleObject(second.Session()->Event(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(first.Session()->Event(), 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // Uninitialize takes the session out of the map again; an entry left behind would keep the
    // count above 0.
    first.Uninitialize();
    second.Uninitialize();
    EXPECT_EQ(TwainSessionMap::Count(), 0u);
}

}  // namespace
