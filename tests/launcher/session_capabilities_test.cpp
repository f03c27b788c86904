// Capability reads and writes of the TWAIN session: every container kind,
// bounds, the status rule, strings and the containers' memory.
#include <gtest/gtest.h>

#include "platform/base/failure_injection.h"
#include "tests/launcher/fake_source_fixture.h"

namespace {

using launchertest::FakeSourceTest;
using launchertest::Fix;

// Gives each test an open session on the fake source. Tests change the scripted capabilities and
// then read the results from the session or from the trace of what the source received.
class SessionCapabilityTest : public FakeSourceTest {
protected:
    void SetUp() override
    {
        FakeSourceTest::SetUp();
        Open(m_session);
    }
    void TearDown() override
    {
        // Comes first, so that an injected failure still pending cannot strike while the session
        // closes.
        platform::ClearInjectedFailures();
        m_session.CloseDS();
        FakeSourceTest::TearDown();
    }

    CTWAINSession m_session;
};

// One container and what reading it must give. A result of 0 means success; only then do type and
// raw count, so the failing rows leave them 0.
struct CurrentCase {
    const char* name;
    FakeCapability cap;
    TwainResult result;
    TW_UINT16 type;
    std::int64_t raw;
};

class CurrentValueTest : public SessionCapabilityTest, public testing::WithParamInterface<CurrentCase> {};

TEST_P(CurrentValueTest, ReadsTheCurrentValueOfEachContainer)
{
    Script().caps[ICAP_BRIGHTNESS] = GetParam().cap;
    // Neither 0xFFFF nor 12345 is expected by any row, so a read that reports success without
    // filling its outputs is noticed.
    TW_UINT16 type = 0xFFFF;
    CTwainNumber value(12345);
    EXPECT_EQ(m_session.GetCapability(ICAP_BRIGHTNESS, &type, &value), GetParam().result);
    // After a failed read the outputs are not examined; the test makes no promise about them.
    if (GetParam().result != 0) return;
    EXPECT_EQ(type, GetParam().type);
    // The raw form depends on the type: whole numbers are compared as they are, a FIX32 in its
    // fixed-point form, as with Fix(-2.5).
    EXPECT_EQ(value.Raw(), GetParam().raw);
}

// The index is zero-based and matters for enumerations. A range takes its five numbers as items,
// in the order minimum, maximum, step, default and current.
FakeCapability Cap(TW_UINT16 type, TW_UINT16 container, std::vector<std::int64_t> items, TW_UINT32 index = 0)
{
    FakeCapability cap{type, container, std::move(items)};
    cap.currentIndex = index;
    return cap;
}

// Raises the item count the container states without adding items, so that the count no longer
// fits the block behind it. The capability is taken by value and the caller's stays as it was.
FakeCapability Claiming(FakeCapability cap, TW_UINT32 extra)
{
    cap.extraClaimedItems = extra;
    return cap;
}

// A BOOL of 5 is read as 1. Index 2 is refused for two items, since the last valid index is 1. The
// count of 0x40000000 is chosen for its size: at four bytes an item it comes to 0x100000000, which
// is 0 in 32 bits, so a size check done in 32 bits would let it through.
INSTANTIATE_TEST_SUITE_P(
    Containers, CurrentValueTest,
    testing::Values(
        CurrentCase{"OneValueInt8", Cap(TWTY_INT8, TWON_ONEVALUE, {-3}), 0, TWTY_INT8, -3},
        CurrentCase{"OneValueUint8", Cap(TWTY_UINT8, TWON_ONEVALUE, {250}), 0, TWTY_UINT8, 250},
        CurrentCase{"OneValueInt16Negative", Cap(TWTY_INT16, TWON_ONEVALUE, {-1}), 0, TWTY_INT16, -1},
        CurrentCase{"OneValueUint32", Cap(TWTY_UINT32, TWON_ONEVALUE, {0xFFFFFFF0}), 0, TWTY_UINT32, 0xFFFFFFF0},
        CurrentCase{"OneValueBool", Cap(TWTY_BOOL, TWON_ONEVALUE, {5}), 0, TWTY_BOOL, 1},
        CurrentCase{"OneValueFix32", Cap(TWTY_FIX32, TWON_ONEVALUE, {Fix(-2.5)}), 0, TWTY_FIX32, Fix(-2.5)},
        CurrentCase{"EnumerationAtItsCurrentIndex", Cap(TWTY_UINT16, TWON_ENUMERATION, {10, 20, 30}, 2), 0, TWTY_UINT16,
                    30},
        CurrentCase{"EnumerationIndexBeyondItsItems", Cap(TWTY_UINT16, TWON_ENUMERATION, {10, 20}, 2), kTwainBadValue,
                    0, 0},
        CurrentCase{"EnumerationWithoutItems", Cap(TWTY_UINT16, TWON_ENUMERATION, {}, 0), kTwainBadValue, 0, 0},
        CurrentCase{"EnumerationClaimingMoreThanItsBlock",
                    Claiming(Cap(TWTY_UINT16, TWON_ENUMERATION, {10, 20}, 0), 1000), kTwainBadValue, 0, 0},
        CurrentCase{"ArrayFirstItem", Cap(TWTY_INT32, TWON_ARRAY, {-7, 8}), 0, TWTY_INT32, -7},
        CurrentCase{"ArrayClaimingMoreThanItsBlock", Claiming(Cap(TWTY_INT32, TWON_ARRAY, {1}), 0x40000000),
                    kTwainBadValue, 0, 0},
        CurrentCase{"EmptyArray", Cap(TWTY_INT32, TWON_ARRAY, {}), kTwainBadValue, 0, 0},
        CurrentCase{"RangeCurrentValue", Cap(TWTY_INT16, TWON_RANGE, {-100, 100, 10, 0, 40}), 0, TWTY_INT16, 40},
        CurrentCase{"ItemTypeAboveFix32", Cap(TWTY_FRAME, TWON_ONEVALUE, {0}), kTwainBadValue, 0, 0}),
    [](const testing::TestParamInfo<CurrentCase>& info) { return std::string(info.param.name); });

TEST_F(SessionCapabilityTest, AllValuesListEveryItemAndExpandRanges)
{
    Script().caps[ICAP_XRESOLUTION] = Cap(TWTY_FIX32, TWON_ENUMERATION, {Fix(200), Fix(300), Fix(600)}, 1);
    TW_UINT16 type = 0;
    std::vector<CTwainNumber> values;
    ASSERT_EQ(m_session.GetAllValues(ICAP_XRESOLUTION, &type, &values), 0u);
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[2].ToLong(), 600);

    // The range lists -10, -5, 0, 5 and 10, which must replace the three resolutions still in the
    // vector. The current value 3 is 13 above the minimum, which is two whole steps of 5, so it is
    // cached as -10 + 10 = 0, rounded down and not to the nearer 5.
    Script().caps[ICAP_CONTRAST] = Cap(TWTY_INT16, TWON_RANGE, {-10, 10, 5, 0, 3});
    ASSERT_EQ(m_session.GetAllValues(ICAP_CONTRAST, &type, &values), 0u);
    std::vector<std::int64_t> raw;
    for (const CTwainNumber& v : values) raw.push_back(v.Raw());
    EXPECT_EQ(raw, (std::vector<std::int64_t>{-10, -5, 0, 5, 10}));
    // The current value 3 lies on the grid at 0.
    EXPECT_EQ(m_session.CachedValues().at(ICAP_CONTRAST).Raw(), 0);

    // A current value outside the range, a step that is not positive and a
    // range too wide to list are refused.
    for (const auto& items : {std::vector<std::int64_t>{-10, 10, 5, 0, 30}, std::vector<std::int64_t>{-10, 10, 0, 0, 0},
                              std::vector<std::int64_t>{0, 0x7FFFFFFF, 1, 0, 0}}) {
        // The three cases in turn: 30 lies above the maximum of 10, a step of 0 would never get
        // from -10 to 10, and 0 to 0x7FFFFFFF in steps of 1 would be 2147483648 values.
        Script().caps[ICAP_CONTRAST] = Cap(TWTY_INT32, TWON_RANGE, items);
        EXPECT_EQ(m_session.GetAllValues(ICAP_CONTRAST, &type, &values), kTwainBadValue);
    }
}

TEST_F(SessionCapabilityTest, TransferCountsAreProbedAndTheCountSetBack)
{
    FakeCapability count = Cap(TWTY_INT16, TWON_ONEVALUE, {-1});
    // The source offers a single value and no list, so the possible counts can only be found by
    // setting them. It takes these two and no others.
    count.accepted = {-1, 1};
    Script().caps[CAP_XFERCOUNT] = count;
    TW_UINT16 type = 0;
    std::vector<CTwainNumber> values;
    ASSERT_EQ(m_session.GetAllValues(CAP_XFERCOUNT, &type, &values), 0u);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].ToLong(), -1);
    EXPECT_EQ(values[1].ToLong(), 1);
    // Probing changes the source's setting. The last write must therefore be the original -1, or
    // the session would go on with a probed count.
    EXPECT_EQ(TraceOf("set 0001").back(), "set 0001 INT16 ONE -1");
}

TEST_F(SessionCapabilityTest, SetsWriteTheItemInItsTypeInEachContainer)
{
    // Drops what opening the session recorded, so that the comparison at the end sees only the
    // writes made here.
    Script().trace.clear();
    // The number is given in fixed-point form and written as INT16, so 2.5 has to be rounded and
    // becomes 3. In the next call a 7 written as BOOL becomes 1.
    EXPECT_EQ(m_session.SetCapability(ICAP_BRIGHTNESS, TWTY_INT16, CTwainNumber(Fix(2.5), true)), 0u);
    EXPECT_EQ(m_session.SetCapability(ICAP_CONTRAST, TWTY_BOOL, CTwainNumber(7)), 0u);
    EXPECT_EQ(m_session.SetCapability(ICAP_THRESHOLD, TWTY_FIX32, CTwainNumber(128)), 0u);
    // The flag true asks for an array without items and the number is not sent: the trace shows
    // empty brackets. The enumeration after it passes false and carries its one item.
    EXPECT_EQ(m_session.SetCapability(CAP_DOUBLEFEEDDETECTION, TWTY_UINT16, TWON_ARRAY, true, CTwainNumber(0)), 0u);
    EXPECT_EQ(m_session.SetCapability(ICAP_FILTER, TWTY_UINT16, TWON_ENUMERATION, false, CTwainNumber(2)), 0u);
    // A number cannot be written as a string type. The call is refused before it reaches the
    // source, which is why six calls leave five entries in the trace.
    EXPECT_EQ(m_session.SetCapability(ICAP_FILTER, TWTY_STR32, CTwainNumber(2)), kTwainBadValue);
    EXPECT_EQ(Script().trace,
              (std::vector<std::string>{"set 1101 INT16 ONE 3", "set 1103 BOOL ONE 1", "set 1123 FIX32 ONE 128.0000",
                                        "set 1046 UINT16 ARRAY []", "set 1106 UINT16 ENUM {2}"}));
}

TEST_F(SessionCapabilityTest, StringContainersHoldTheWholeTextOfTheirItemType)
{
    // Longer than a STR32 can hold: the text is cut to 33 characters, leaving the last of the 34
    // bytes for the terminator. The size of 36 adds the two bytes of the item type, just as 258 is
    // 256 + 2 for a STR255.
    const std::string longText(300, 'x');
    ASSERT_EQ(m_session.SetStringCapability(0x8021, TWTY_STR255, "Flatbed"), 0u);
    ASSERT_EQ(m_session.SetStringCapability(ICAP_HALFTONES, TWTY_STR32, longText), 0u);
    EXPECT_EQ(TraceOf("set 8021"), std::vector<std::string>{"set 8021 STR255 ONE \"Flatbed\" size 258"});
    EXPECT_EQ(TraceOf("set 1109"),
              std::vector<std::string>{"set 1109 STR32 ONE \"" + std::string(33, 'x') + "\" size 36"});

    FakeCapability sources{TWTY_STR255, TWON_ENUMERATION, {}};
    sources.texts = {"Flatbed", "ADF Front", "ADF Duplex"};
    // The index is zero-based, so the current text is the second one, and GetStringValues has to
    // report the same index beside the full list.
    sources.currentIndex = 1;
    Script().caps[0x8021] = sources;
    TW_UINT16 type = 0;
    std::string current;
    ASSERT_EQ(m_session.GetStringCurrent(0x8021, &type, &current), 0u);
    EXPECT_EQ(type, TWTY_STR255);
    EXPECT_EQ(current, "ADF Front");
    std::vector<std::string> texts;
    TW_UINT32 index = 0;
    ASSERT_EQ(m_session.GetStringValues(0x8021, &type, &texts, &index), 0u);
    EXPECT_EQ(texts, sources.texts);
    EXPECT_EQ(index, 1u);
}

TEST_F(SessionCapabilityTest, FailuresCarryTheConditionAndAFailureWithoutOneStaysAFailure)
{
    TW_UINT16 type = 0;
    CTwainNumber value;
    Script().caps[ICAP_BRIGHTNESS].getFailure = TWCC_CAPSEQERROR;
    EXPECT_EQ(m_session.GetCapability(ICAP_BRIGHTNESS, &type, &value), MakeTwainResult(TWRC_FAILURE, TWCC_CAPSEQERROR));
    // Here the source reports no failure but hands over no container. The session must treat that
    // as a failure of its own and not read from a missing block.
    Script().caps[ICAP_CONTRAST].noContainer = true;
    EXPECT_EQ(m_session.GetCapability(ICAP_CONTRAST, &type, &value), kTwainBummer);
    // Now the request for the condition fails as well. TWCC_BADCAP cannot be learned, and the bare
    // failure has to remain instead of turning into success or an old condition.
    Script().statusFails = true;
    Script().caps[ICAP_BRIGHTNESS].getFailure = TWCC_BADCAP;
    EXPECT_EQ(m_session.GetCapability(ICAP_BRIGHTNESS, &type, &value), TW_UINT32{TWRC_FAILURE});
}

TEST_F(SessionCapabilityTest, ContainersThatCannotBeHadAnswerLowMemoryAndLeaveNothingAllocated)
{
    platform::InjectFailure(platform::FailurePoint::GlobalAlloc, ERROR_NOT_ENOUGH_MEMORY, 1);
    EXPECT_EQ(m_session.SetCapability(ICAP_BRIGHTNESS, TWTY_FIX32, CTwainNumber(0)), kTwainLowMemory);
    // The first failure has been used up, so this write gets its memory and fails one step later,
    // at the lock. That is a separate way out, taken with a block already allocated, yet the
    // answer is the same low-memory result.
    platform::InjectFailure(platform::FailurePoint::GlobalLock, ERROR_NOT_ENOUGH_MEMORY, 1);
    EXPECT_EQ(m_session.SetCapability(ICAP_BRIGHTNESS, TWTY_FIX32, CTwainNumber(0)), kTwainLowMemory);
}

}  // namespace
