/*
 * Checks what back ends share and inherit: the process-wide map from category name to level word,
 * the count of live instances, the timestamp and the text formatter. A lookup creates a missing
 * word at zero and returns a pointer that callers may keep, so the tests compare pointers as well
 * as values. Words stay in the map between tests, which is why each test uses its own category
 * names.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "tests/common/recording_log.h"

namespace {

TEST(CategoryLevelMap, SamePointerForSameCategoryAndOneKnownEntry)
{
    LogLevelWord* a = CLogInterface::LookupCategoryLevel(u"Map.Same");
    LogLevelWord* b = CLogInterface::LookupCategoryLevel(u"Map.Same");
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->load(), 0u);
    const auto known = CLogInterface::GetKnownCategories();
    EXPECT_EQ(std::count(known.begin(), known.end(), u"Map.Same"), 1);
    // Exact comparison: case matters.
    EXPECT_NE(CLogInterface::LookupCategoryLevel(u"map.same"), a);
}

TEST(CategoryLevelMap, WordsStayInPlaceAcrossManyInsertsAndLevelsAreSeenByHolders)
{
    LogLevelWord* early = CLogInterface::LookupCategoryLevel(u"Map.Early");
    // Ten thousand inserts force the map to grow; a container that moved its words would leave the
    // early pointer dangling.
    for (int i = 0; i < 10000; ++i)
        CLogInterface::LookupCategoryLevel(u"Map.Filler." + platform::Utf8ToUtf16(std::to_string(i)));
    EXPECT_EQ(CLogInterface::LookupCategoryLevel(u"Map.Early"), early);
    // The level is set by name and read through the old pointer, so holders see changes without a
    // new lookup.
    j82test::RecordingLog::SetLevel(u"Map.Early", 7);
    EXPECT_EQ(early->load(), 7u);
}

TEST(CategoryLevelMap, ConcurrentLookupsAgreeOnEveryWord)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 500;
    std::vector<std::vector<LogLevelWord*>> seen(kThreads, std::vector<LogLevelWord*>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kNames; ++i) {
                // As 7 and 500 share no factor, each thread visits every name exactly once. Thread
                // 0 starts 0, 7, 14 and thread 1 starts 13, 20, 27, so the threads create
                // different names at the same time.
                const int n = (i * 7 + t * 13) % kNames;
                // Each thread writes only its own row, sized beforehand, so the results need no
                // lock.
                seen[t][n] =
                    CLogInterface::LookupCategoryLevel(u"Map.Concurrent." + platform::Utf8ToUtf16(std::to_string(n)));
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[t], seen[0]);
    const auto known = CLogInterface::GetKnownCategories();
    EXPECT_EQ(std::count_if(known.begin(), known.end(),
                            [](const std::u16string& s) { return s.rfind(u"Map.Concurrent.", 0) == 0; }),
              kNames);
}

TEST(CategoryLevelMap, TwoBackEndsShareOneMap)
{
    // Counting from a starting value keeps the test independent of instances that are already
    // alive.
    const LONG before = CLogInterface::LiveInstanceCount();
    auto* first = new j82test::RecordingLog();
    auto* second = new j82test::RecordingLog();
    EXPECT_EQ(CLogInterface::LiveInstanceCount(), before + 2);
    EXPECT_EQ(first->GetLevel(u"Map.Shared"), second->GetLevel(u"Map.Shared"));
    delete first;
    // The surviving back end still works on the map.
    EXPECT_EQ(second->GetLevel(u"Map.Shared"), CLogInterface::LookupCategoryLevel(u"Map.Shared"));
    delete second;
    EXPECT_EQ(CLogInterface::LiveInstanceCount(), before);
    EXPECT_NE(CLogInterface::LookupCategoryLevel(u"Map.Shared"), nullptr);
}

TEST(LogTimestamp, LocalTimeWithThreeDigitMilliseconds)
{
    // The timestamp is local time, so the zone is fixed to make the expected hour hold on any
    // machine; tzset makes the C library pick up the change.
    setenv("TZ", "UTC", 1);
    tzset();
    using namespace std::chrono;
    const auto base = system_clock::time_point(seconds(1621933447));  // 2021-05-25 09:04:07 UTC
    j82test::RecordingLog log;
    struct Row {
        int millis;
        const char16_t* text;
    } rows[] = {{0, u"2021-05-25 09:04:07:000"}, {5, u"2021-05-25 09:04:07:005"}, {999, u"2021-05-25 09:04:07:999"}};
    for (const auto& row : rows) {
        platform::SetWallClockOverride(base + milliseconds(row.millis));
        EXPECT_EQ(log.GetTimestamp(), row.text);
    }
    // The override is global and would otherwise freeze the clock for later tests.
    platform::SetWallClockOverride(std::nullopt);
}

TEST(LogFormatText, FormatsWithWindowsSemantics)
{
    j82test::RecordingLog log;
    EXPECT_EQ(log.FormatText(u"Parse error in line %d: %s\n", 3, u"bad"), u"Parse error in line 3: bad\n");
    // Standard printf would store a count through a pointer argument here, and none is passed; the
    // formatter is expected to give an empty text instead.
    EXPECT_EQ(log.FormatText(u"%n"), u"");
}

}  // namespace
