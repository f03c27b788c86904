/*
 * Reports two entries to the event log and reads them back to check order, strings, raw data and
 * the reporting process, then checks that refused calls add nothing.
 */
#include <gtest/gtest.h>

#include "platform/services/services.h"
#include "platform/windows.h"

namespace {

TEST(EventLog, ReportedEntriesAreKeptInOrder)
{
    HANDLE source = RegisterEventSourceW(nullptr, u"J82HQ_0001_3");
    ASSERT_NE(source, nullptr);
    LPCWSTR first[] = {u"Service started/resumed"};
    ASSERT_TRUE(ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, first, nullptr));
    LPCWSTR second[] = {u"a", u""};
    const BYTE raw[] = {1, 2, 3};
    // The counts 2 and 3 must match the two arrays, because the call cannot tell their lengths
    // itself.
    ASSERT_TRUE(ReportEventW(source, EVENTLOG_ERROR_TYPE, 7, 0x1234, nullptr, 2, 3, second, const_cast<BYTE*>(raw)));
    ASSERT_TRUE(DeregisterEventSource(source));

    const auto log = platform::ReadEventLog();
    // An exact count, so the log has to be empty when the test starts.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].source, u"J82HQ_0001_3");
    EXPECT_EQ(log[0].type, EVENTLOG_INFORMATION_TYPE);
    EXPECT_EQ(log[0].strings, std::vector<std::u16string>{u"Service started/resumed"});
    EXPECT_EQ(log[0].processId, GetCurrentProcessId());
    EXPECT_EQ(log[1].category, 7);
    EXPECT_EQ(log[1].eventId, 0x1234u);
    // An empty string is an entry of its own and must not be dropped.
    EXPECT_EQ(log[1].strings, (std::vector<std::u16string>{u"a", u""}));
    EXPECT_EQ(log[1].data, (std::vector<BYTE>{1, 2, 3}));

    // A closed source reports nothing; only the local computer has a log.
    EXPECT_FALSE(ReportEventW(source, EVENTLOG_INFORMATION_TYPE, 0, 0, nullptr, 1, 0, first, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegisterEventSourceW(u"\\\\other", u"J82HQ"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
    // Still two, so neither refused call left an entry behind.
    EXPECT_EQ(platform::ReadEventLog().size(), 2u);
}

}  // namespace
